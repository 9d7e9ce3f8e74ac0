#include "spreadsheet/xls/FormulaResults.h"

#include <cmath>

#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/BiffText.h"

namespace spreadsheet::xls {
namespace {

// FORMULA: rw, col, ixfe, then the 8-byte result.
constexpr std::size_t kResultAt = 6;
constexpr std::size_t kResultSize = 8;
// A result that is not a number says so with 0xFFFF in its last two bytes and its kind in the
// first.
constexpr std::uint16_t kNotANumber = 0xFFFF;
constexpr std::uint8_t kResultText = 0;  // the text follows in a STRING record
constexpr std::uint8_t kResultBoolean = 1;
constexpr std::uint8_t kResultError = 2;
constexpr std::uint8_t kResultEmptyText = 3;
constexpr std::uint8_t kErrorNum = 0x24;
constexpr std::uint8_t kErrorValue = 0x0F;

std::string ResultField(const Cell& result, std::u16string_view text) {
    std::string field(kResultSize, '\0');
    auto marked = [&](std::uint8_t kind, std::uint8_t value) {
        field[0] = static_cast<char>(kind);
        field[2] = static_cast<char>(value);
        PutU16At(field, 6, kNotANumber);
    };
    switch (result.type) {
        case CellType::Text:
            if (text.size() > kMaxCellTextLength)
                marked(kResultError, kErrorValue);
            else
                marked(text.empty() ? kResultEmptyText : kResultText, 0);
            break;
        case CellType::Boolean:
            marked(kResultBoolean, result.payload != 0 ? 1 : 0);
            break;
        case CellType::Error:
            marked(kResultError, static_cast<std::uint8_t>(result.payload));
            break;
        case CellType::Empty:
        case CellType::Number:
        default:
            // A number that is no number would read as one of the markers above.
            if (!std::isfinite(result.number)) {
                marked(kResultError, kErrorNum);
            } else {
                field.clear();
                AppendF64(field, result.number);
            }
            break;
    }
    return field;
}

// STRING: the text's length, then its characters, which go on in CONTINUE records (each
// starting with its own compression byte) when they do not fit one record.
void AppendStringRecord(std::string& out, std::u16string_view text) {
    const bool compressed = FitsCompressed(text);
    const std::size_t charBytes = compressed ? 1 : 2;
    std::string data;
    AppendU16(data, static_cast<std::uint16_t>(text.size()));
    AppendU8(data, compressed ? 0 : 1);
    std::uint16_t id = rec::kString;
    while (true) {
        const std::size_t room = (kMaxRecordData - data.size()) / charBytes;
        const std::size_t count = std::min(room, text.size());
        AppendChars(data, text.substr(0, count), compressed);
        text.remove_prefix(count);
        AppendRecord(out, id, data);
        if (text.empty())
            break;
        id = rec::kContinue;
        data.clear();
        AppendU8(data, compressed ? 0 : 1);
    }
}

}  // namespace

std::string FormulaRecordsWithResult(std::string_view records, const Cell& result,
                                     std::u16string_view text) {
    std::string out;
    out.reserve(records.size() + kRecordHeaderSize + 3 + text.size() * 2);
    bool inString = false;
    bool first = true;
    while (records.size() >= kRecordHeaderSize) {
        const std::uint16_t id = GetU16(records, 0);
        const std::size_t size =
            std::min<std::size_t>(GetU16(records, 2), records.size() - kRecordHeaderSize);
        const std::string_view whole = records.substr(0, kRecordHeaderSize + size);
        records.remove_prefix(whole.size());
        if (first) {
            first = false;
            const std::size_t at = out.size();
            out.append(whole);
            if (size >= kResultAt + kResultSize)
                out.replace(at + kRecordHeaderSize + kResultAt, kResultSize,
                            ResultField(result, text));
            continue;
        }
        // The old text result goes; the cell's other records stay.
        if (id == rec::kString || (inString && id == rec::kContinue)) {
            inString = true;
            continue;
        }
        inString = false;
        out.append(whole);
    }
    if (result.type == CellType::Text && !text.empty() && text.size() <= kMaxCellTextLength)
        AppendStringRecord(out, text);
    return out;
}

}  // namespace spreadsheet::xls
