#include "spreadsheet/xls/SstWriter.h"

#include <algorithm>
#include <vector>

namespace spreadsheet::xls {
namespace {

constexpr std::uint8_t kFlagHighByte = 0x01;
constexpr std::uint8_t kFlagPhonetic = 0x04;
constexpr std::uint8_t kFlagRuns = 0x08;
constexpr std::size_t kRunSize = 4;
constexpr std::size_t kExtSstBucketSize = 8;
constexpr std::size_t kContinueFlagSize = 1;
// The phonetic block (ExtRst) up to its phonetic text's characters: reserved, cb, phs (font and
// settings), the run count and character count of rphssub, and the text's own count.
constexpr std::size_t kPhoneticHeadSize = 14;
constexpr std::size_t kPhoneticTextCountAt = 12;
constexpr std::size_t kPhoneticRunSize = 6;

// The fields of the part after a string's characters, none of which a strict reader takes in
// two pieces: each formatting run, then the phonetic block's head, each character of its text
// and each of its runs. A block that does not add up is cut into 16-bit fields, its unit.
std::vector<std::string_view> TailFields(std::string_view runs, std::string_view phonetic) {
    std::vector<std::string_view> fields;
    for (std::size_t k = 0; k + kRunSize <= runs.size(); k += kRunSize)
        fields.push_back(runs.substr(k, kRunSize));
    if (phonetic.empty())
        return fields;
    std::size_t at = 0;
    if (phonetic.size() >= kPhoneticHeadSize) {
        fields.push_back(phonetic.substr(0, kPhoneticHeadSize));
        at = kPhoneticHeadSize;
        const std::size_t chars = GetU16(phonetic, kPhoneticTextCountAt);
        for (std::size_t i = 0; i < chars && at + 2 <= phonetic.size(); ++i, at += 2)
            fields.push_back(phonetic.substr(at, 2));
        if ((phonetic.size() - at) % kPhoneticRunSize == 0)
            for (; at < phonetic.size(); at += kPhoneticRunSize)
                fields.push_back(phonetic.substr(at, kPhoneticRunSize));
    }
    for (; at < phonetic.size(); at += 2)
        fields.push_back(phonetic.substr(at, 2));
    return fields;
}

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
    const std::size_t unit = compressed ? 1 : 2;
    const std::size_t header = 3 + (runs.empty() ? 0 : 2) + (phonetic.empty() ? 0 : 4);
    const std::size_t firstChar = text.empty() ? 0 : unit;
    const std::size_t tail = runs.size() / kRunSize * kRunSize + phonetic.size();
    const std::size_t whole = header + text.size() * unit + tail;
    // Only the characters split with a flag byte; the fields after them are kept in one record
    // with the last characters. A string that fits in a record but not in what is left of this
    // one starts a CONTINUE (never the first, so that the SST record holds a string: xlrd looks
    // for the next record only after a string); a longer one splits its characters early
    // enough for the fields to follow them; only fields longer than a record go on field by
    // field.
    std::size_t trailer = 0;
    if (tail == 0 || whole <= writer_.room()) {
        writer_.KeepTogether(header + firstChar);
    } else if (whole <= kMaxRecordData && added_ > 0) {
        writer_.KeepTogether(whole);
    } else if (text.size() >= 2 && kContinueFlagSize + unit + tail <= kMaxRecordData) {
        writer_.KeepTogether(header + firstChar);
        trailer = tail;
    } else {
        writer_.KeepTogether(header + firstChar);
    }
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
    writer_.Chars(text, compressed, trailer);
    for (std::string_view field : TailFields(runs, phonetic)) {
        writer_.KeepTogether(field.size());
        writer_.Bytes(field);
    }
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
