#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/zip/TextSink.h"

namespace spreadsheet::zip {

// The compression level of saved parts: zlib's fast strategy (levels 1 to 3, no lazy matching),
// tuned below. On a sheet's markup (60 MB of a 10.5-million-cell sheet) it takes 77 % of the
// time of level 5 with a chain of 8 candidates, which saves used before, for a part 1.5 %
// smaller: the markup repeats itself closely, so what lazy matching wins is less than what
// inserting longer matches into the hash table wins. zlib's default (6) takes twice as long.
inline constexpr int kPartDeflateLevel = 3;
// deflateTune's good_length, max_lazy (for the fast strategy: the longest match whose strings
// are all inserted), nice_length and max_chain (level 3's own: 4, 6, 32, 32).
struct DeflateTuning {
    int goodLength, maxLazy, niceLength, maxChain;
};
inline constexpr DeflateTuning kPartDeflateTuning{4, 16, 128, 8};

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
