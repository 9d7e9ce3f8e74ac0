#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/zip/TextSink.h"

namespace spreadsheet::zip {

// Saved parts are compressed with ISA-L's igzip at its level 2, whose matching and Huffman
// coding are written for speed: on a merge's sheet markup it takes a third of the time of zlib's
// fastest settings that keep a tenth of their size (level 3, a chain of 8, matches up to 16
// bytes inserted) for a part about 16 % larger; on a sheet's shared strings the size is the same.
// libzip, which writes the archives the copy cannot take apart, uses zlib at this level.
inline constexpr int kPartDeflateLevel = 2;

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
    // Compresses `input`, a whole block (or the last, shorter one when finishing).
    void Run(std::string_view input, bool finish);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    // The text comes in blocks of one size, whatever pieces it arrives in: the compressor's
    // output depends on how its input is cut.
    std::string block_;
    DeflatedPart out_;
    bool finished_ = false;
};

DeflatedPart DeflatePart(std::string_view text);
// The text back; throws SpreadsheetError when the data does not inflate to exactly its size.
std::string InflatePart(const DeflatedPart& part);

}  // namespace spreadsheet::zip
