#include "spreadsheet/zip/PartDeflater.h"

#include <zlib.h>

#include <algorithm>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Tr.h"

namespace spreadsheet::zip {
namespace {

constexpr int kMemoryLevel = 8;
constexpr std::size_t kOutputPiece = 64 * 1024;
// zlib counts its input in 32-bit lengths.
constexpr std::size_t kMostInputAtOnce = std::size_t{1} << 30;

}  // namespace

struct PartDeflater::Stream {
    z_stream z{};
};

PartDeflater::PartDeflater() : stream_(std::make_unique<Stream>()) {
    if (deflateInit2(&stream_->z, kPartDeflateLevel, Z_DEFLATED, -MAX_WBITS, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK ||
        deflateTune(&stream_->z, kPartDeflateTuning.goodLength, kPartDeflateTuning.maxLazy,
                    kPartDeflateTuning.niceLength, kPartDeflateTuning.maxChain) != Z_OK) {
        throw SpreadsheetError(util::Tr("xlsx", "cannot start compressing a part"));
    }
    out_.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

PartDeflater::~PartDeflater() {
    deflateEnd(&stream_->z);
}

void PartDeflater::Append(std::string_view piece) {
    if (finished_)
        throw SpreadsheetError("internal: text after the end of a compressed part");
    while (!piece.empty()) {
        const std::string_view now = piece.substr(0, kMostInputAtOnce);
        piece.remove_prefix(now.size());
        out_.crc = static_cast<std::uint32_t>(
            crc32_z(out_.crc, reinterpret_cast<const Bytef*>(now.data()), now.size()));
        out_.size += now.size();
        Run(now, false);
    }
}

DeflatedPart PartDeflater::Finish() {
    if (finished_)
        throw SpreadsheetError("internal: a compressed part ended twice");
    Run({}, true);
    finished_ = true;
    return std::move(out_);
}

void PartDeflater::Run(std::string_view input, bool finish) {
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    // Straight into the result's free room, which grows as the output does: the part shrinks
    // to a fraction of its text, so no room of the text's size is taken.
    for (;;) {
        std::string& data = out_.data;
        const std::size_t used = data.size();
        data.resize(used + kOutputPiece);
        z.next_out = reinterpret_cast<Bytef*>(data.data() + used);
        z.avail_out = static_cast<uInt>(kOutputPiece);
        const int rc = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        data.resize(used + kOutputPiece - z.avail_out);
        if (rc == Z_STREAM_END)
            return;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw SpreadsheetError(util::Tr("xlsx", "cannot compress a part"));
        // Without finishing, zlib is done with the input once it leaves output room unused.
        if (!finish && z.avail_in == 0 && z.avail_out != 0)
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
