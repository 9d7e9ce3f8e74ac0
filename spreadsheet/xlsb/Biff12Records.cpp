#include "spreadsheet/xlsb/Biff12Records.h"

#include <QtGlobal>

#include "util/Coding.h"
#include "util/Tr.h"

namespace spreadsheet::xlsb {
namespace {

constexpr int kMaxTypeBytes = 2;
constexpr int kMaxSizeBytes = 4;
constexpr std::uint8_t kMoreBytes = 0x80;
constexpr std::uint8_t kSevenBits = 0x7F;
constexpr std::uint32_t kNullString = 0xFFFFFFFF;

}  // namespace

std::optional<Record> RecordReader::Next() {
    if (at_ >= part_.size())
        return std::nullopt;
    Record record;
    record.offset = at_;
    // Reads one field of up to `maxBytes` seven-bit groups, low group first.
    // `typeField`: the type, else the size.
    const auto field = [&](int maxBytes, bool typeField) {
        std::uint32_t value = 0;
        for (int i = 0;; ++i) {
            if (at_ >= part_.size())
                throw DamagedPart(
                    typeField ? util::Tr("xlsb", "the record at offset %1 is cut off in its type")
                                    .Arg(record.offset)
                              : util::Tr("xlsb", "the record at offset %1 is cut off in its size")
                                    .Arg(record.offset));
            const std::uint8_t byte = util::GetU8(part_, at_++);
            value |= static_cast<std::uint32_t>(byte & kSevenBits) << (7 * i);
            if (!(byte & kMoreBytes))
                return value;
            if (i + 1 == maxBytes)
                throw DamagedPart(
                    typeField ? util::Tr("xlsb",
                                         "the record at offset %1 has a type longer than %2 "
                                         "bytes")
                                    .Arg(record.offset)
                                    .Arg(maxBytes)
                              : util::Tr("xlsb",
                                         "the record at offset %1 has a size longer than %2 "
                                         "bytes")
                                    .Arg(record.offset)
                                    .Arg(maxBytes));
        }
    };
    record.type = field(kMaxTypeBytes, true);
    const std::uint32_t size = field(kMaxSizeBytes, false);
    if (size > part_.size() - at_)
        throw DamagedPart(util::Tr("xlsb", "record %1 at offset %2 runs past the end of the part")
                              .Arg(record.type)
                              .Arg(record.offset));
    record.data = part_.substr(at_, size);
    at_ += size;
    return record;
}

std::string RecordDamage(const Record& record, const char* what) {
    return util::Tr("xlsb", "record %1 at offset %2 %3")
        .Arg(record.type)
        .Arg(record.offset)
        .Arg(util::Tr("xlsb", what));
}

void FieldReader::Need(std::size_t count) const {
    if (count > record_.data.size() - at_)
        throw DamagedPart(RecordDamage(record_, QT_TRANSLATE_NOOP("xlsb", "is too short")));
}

std::uint8_t FieldReader::U8() {
    Need(1);
    return util::GetU8(record_.data, at_++);
}

std::uint16_t FieldReader::U16() {
    Need(2);
    const std::uint16_t v = util::GetU16(record_.data, at_);
    at_ += 2;
    return v;
}

std::uint32_t FieldReader::U32() {
    Need(4);
    const std::uint32_t v = util::GetU32(record_.data, at_);
    at_ += 4;
    return v;
}

double FieldReader::F64() {
    Need(8);
    const double v = util::GetF64(record_.data, at_);
    at_ += 8;
    return v;
}

void FieldReader::Skip(std::size_t count) {
    Need(count);
    at_ += count;
}

std::u16string FieldReader::WideString() {
    const std::uint32_t count = U32();
    // Checked before anything is allocated: the count cannot ask for more than the record has.
    if (count > (record_.data.size() - at_) / 2)
        throw DamagedPart(
            RecordDamage(record_, QT_TRANSLATE_NOOP("xlsb", "has a text longer than the record")));
    std::u16string text(count, u'\0');
    for (std::uint32_t i = 0; i < count; ++i, at_ += 2)
        text[i] = static_cast<char16_t>(util::GetU16(record_.data, at_));
    return text;
}

std::optional<std::u16string> FieldReader::NullableWideString() {
    Need(4);
    if (util::GetU32(record_.data, at_) == kNullString) {
        at_ += 4;
        return std::nullopt;
    }
    return WideString();
}

std::u16string FieldReader::RichString() {
    // The flags say whether formatting runs and phonetic data follow the text; the value is
    // the text alone.
    Skip(1);
    return WideString();
}

}  // namespace spreadsheet::xlsb
