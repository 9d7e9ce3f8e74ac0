#include "spreadsheet/xls/SstWriter.h"

#include <algorithm>

namespace spreadsheet::xls {
namespace {

constexpr std::uint8_t kFlagHighByte = 0x01;
constexpr std::uint8_t kFlagPhonetic = 0x04;
constexpr std::uint8_t kFlagRuns = 0x08;
constexpr std::size_t kRunSize = 4;
constexpr std::size_t kExtSstBucketSize = 8;

}  // namespace

SstWriter::SstWriter(std::string& out, std::uint32_t references, std::uint32_t count)
    : writer_(out, rec::kSst) {
    // Excel's own choice: at least 8 strings a bucket, at most 128 buckets.
    index_.stride = static_cast<std::uint16_t>(
        std::min<std::size_t>(0xFFFF, std::max<std::size_t>(8, count / 128 + 1)));
    writer_.U32(references);
    writer_.U32(count);
}

void SstWriter::Add(std::u16string_view text, std::string_view runs, std::string_view phonetic) {
    const bool compressed = FitsCompressed(text);
    const std::size_t header = 3 + (runs.empty() ? 0 : 2) + (phonetic.empty() ? 0 : 4);
    // The header and the first character stay together.
    writer_.KeepTogether(header + (text.empty() ? 0 : (compressed ? 1 : 2)));
    if (added_++ % index_.stride == 0) {
        index_.buckets.push_back({static_cast<std::uint32_t>(writer_.position()),
                                  static_cast<std::uint16_t>(writer_.offsetInRecord())});
    }
    writer_.U16(static_cast<std::uint16_t>(text.size()));
    writer_.U8(static_cast<std::uint8_t>((compressed ? 0 : kFlagHighByte) |
                                         (phonetic.empty() ? 0 : kFlagPhonetic) |
                                         (runs.empty() ? 0 : kFlagRuns)));
    if (!runs.empty())
        writer_.U16(static_cast<std::uint16_t>(runs.size() / kRunSize));
    if (!phonetic.empty())
        writer_.U32(static_cast<std::uint32_t>(phonetic.size()));
    writer_.Chars(text, compressed);
    for (std::size_t k = 0; k + kRunSize <= runs.size(); k += kRunSize) {
        writer_.KeepTogether(kRunSize);
        writer_.Bytes(runs.substr(k, kRunSize));
    }
    writer_.Bytes(phonetic);
}

ExtSstIndex SstWriter::Finish() {
    writer_.Finish();
    return std::move(index_);
}

void AppendExtSst(std::string& out, const ExtSstIndex& index) {
    std::string data;
    AppendU16(data, index.stride);
    for (const auto& [position, inRecord] : index.buckets) {
        if (data.size() + kExtSstBucketSize > kMaxRecordData)
            break;
        AppendU32(data, position);
        AppendU16(data, inRecord);
        AppendU16(data, 0);
    }
    AppendRecord(out, rec::kExtSst, data);
}

}  // namespace spreadsheet::xls
