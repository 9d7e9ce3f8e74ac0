#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/zip/TextSink.h"

namespace spreadsheet::zip {

// The compression level of saved parts. On a merge's sheet level 5 takes 40 % of the time of
// zlib's default (6) for an archive 0.5 % larger; lower levels grow the file by a tenth and more.
// Its match search is cut short further (deflateTune: a chain of 8 candidates instead of 32,
// 4 once a match of 4 bytes is found): on the 16.8-million-cell sheet of a full .xls source
// that takes 45 % less time than level 5 itself for a part 0.8 % larger.
inline constexpr int kPartDeflateLevel = 5;
// deflateTune's good_length, max_lazy, nice_length and max_chain (level 5's own: 8, 16, 32, 32).
struct DeflateTuning {
    int goodLength, maxLazy, niceLength, maxChain;
};
inline constexpr DeflateTuning kPartDeflateTuning{4, 16, 32, 8};

// A part's text as a zip entry stores it: raw deflate data with the directory's CRC-32 and
// uncompressed size of the text.
struct DeflatedPart {
    std::string data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Compresses a part as its text comes, so that a part of hundreds of megabytes is never held
// uncompressed. The result is the same whichever pieces the text comes in.
class PartDeflater final : public TextSink {
  public:
    PartDeflater();
    ~PartDeflater() override;
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    void Append(std::string_view piece) override;
    // Ends the stream; the deflater takes no more text after it.
    DeflatedPart Finish();

  private:
    void Run(std::string_view input, bool finish);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    DeflatedPart out_;
    bool finished_ = false;
};

DeflatedPart DeflatePart(std::string_view text);
// The text back; throws SpreadsheetError when the data does not inflate to exactly its size.
std::string InflatePart(const DeflatedPart& part);

}  // namespace spreadsheet::zip
