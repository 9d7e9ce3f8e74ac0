#include "spreadsheet/zip/PartDeflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Tr.h"

namespace spreadsheet::zip {
namespace {

constexpr std::size_t kOutputPiece = 64 * 1024;
// The compressor's input block; each is handed over whole, so the output never depends on the
// pieces the text came in.
constexpr std::size_t kBlockBytes = 1024 * 1024;
// zlib counts its input in 32-bit lengths.
constexpr std::size_t kMostInputAtOnce = std::size_t{1} << 30;

// The working memory igzip's level 2 asks for.
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL2_DEFAULT;
static_assert(kPartDeflateLevel == 2, "the level buffer is sized for level 2");

}  // namespace

struct PartDeflater::Stream {
    isal_zstream z{};
    std::vector<std::uint8_t> levelBuffer = std::vector<std::uint8_t>(kLevelBufferBytes);
};

PartDeflater::PartDeflater() : stream_(std::make_unique<Stream>()) {
    isal_zstream& z = stream_->z;
    isal_deflate_init(&z);
    z.level = kPartDeflateLevel;
    z.level_buf = stream_->levelBuffer.data();
    z.level_buf_size = static_cast<std::uint32_t>(stream_->levelBuffer.size());
    z.flush = NO_FLUSH;
    z.gzip_flag = IGZIP_DEFLATE;  // raw deflate data, as a zip entry holds it
    block_.reserve(kBlockBytes);
}

PartDeflater::~PartDeflater() = default;

void PartDeflater::Append(std::string_view piece) {
    if (finished_)
        throw SpreadsheetError("internal: text after the end of a compressed part");
    out_.crc = crc32_gzip_refl(out_.crc, reinterpret_cast<const unsigned char*>(piece.data()),
                               piece.size());
    out_.size += piece.size();
    while (!piece.empty()) {
        // Whole blocks straight from the piece when none is begun; else fill the one begun.
        if (block_.empty() && piece.size() >= kBlockBytes) {
            Run(piece.substr(0, kBlockBytes), false);
            piece.remove_prefix(kBlockBytes);
            continue;
        }
        const std::size_t take = std::min(piece.size(), kBlockBytes - block_.size());
        block_.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (block_.size() == kBlockBytes) {
            Run(block_, false);
            block_.clear();
        }
    }
}

DeflatedPart PartDeflater::Finish() {
    if (finished_)
        throw SpreadsheetError("internal: a compressed part ended twice");
    Run(block_, true);
    block_ = std::string();
    finished_ = true;
    return std::move(out_);
}

void PartDeflater::Run(std::string_view input, bool finish) {
    isal_zstream& z = stream_->z;
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<std::uint32_t>(input.size());
    z.end_of_stream = finish ? 1 : 0;
    // Straight into the result's free room, which grows as the output does: the part shrinks
    // to a fraction of its text, so no room of the text's size is taken.
    for (;;) {
        std::string& data = out_.data;
        const std::size_t used = data.size();
        data.resize(used + kOutputPiece);
        z.next_out = reinterpret_cast<std::uint8_t*>(data.data() + used);
        z.avail_out = static_cast<std::uint32_t>(kOutputPiece);
        const int rc = isal_deflate(&z);
        data.resize(used + kOutputPiece - z.avail_out);
        if (rc != COMP_OK)
            throw SpreadsheetError(util::Tr("xlsx", "cannot compress a part"));
        if (finish ? z.internal_state.state == ZSTATE_END : z.avail_in == 0)
            return;
    }
}

DeflatedPart DeflatePart(std::string_view text) {
    PartDeflater deflater;
    deflater.Append(text);
    return deflater.Finish();
}

std::string InflatePart(const DeflatedPart& part) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw SpreadsheetError(util::Tr("xlsx", "a compressed part does not decompress"));
    std::string out(static_cast<std::size_t>(part.size), '\0');
    std::string_view input = part.data;
    std::size_t produced = 0;
    char spare = 0;  // room past the size: data that inflates to more is caught there
    int rc = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && !input.empty()) {
            const std::size_t take = std::min(input.size(), kMostInputAtOnce);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
            z.avail_in = static_cast<uInt>(take);
            input.remove_prefix(take);
        }
        const bool full = produced == out.size();
        z.next_out = full ? reinterpret_cast<Bytef*>(&spare)
                          : reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out =
            full ? 1 : static_cast<uInt>(std::min(out.size() - produced, kMostInputAtOnce));
        const uInt room = z.avail_out, available = z.avail_in;
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = room - z.avail_out;
        if (full && made != 0) {
            rc = Z_DATA_ERROR;  // more than its size
            break;
        }
        produced += made;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        if (made == 0 && z.avail_in == available) {
            rc = Z_DATA_ERROR;  // the data ends before its stream does
            break;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != out.size() ||
        static_cast<std::uint32_t>(crc32_z(
            crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()), out.size())) !=
            part.crc) {
        throw SpreadsheetError(util::Tr("xlsx", "a compressed part does not decompress"));
    }
    return out;
}

}  // namespace spreadsheet::zip
