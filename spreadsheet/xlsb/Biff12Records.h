#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace spreadsheet::xlsb {

// Record types of the binary workbook's parts that this reader uses.
namespace rec {
inline constexpr std::uint32_t kRowHeader = 0;
inline constexpr std::uint32_t kCellBlank = 1;
inline constexpr std::uint32_t kCellRk = 2;
inline constexpr std::uint32_t kCellError = 3;
inline constexpr std::uint32_t kCellBool = 4;
inline constexpr std::uint32_t kCellReal = 5;
inline constexpr std::uint32_t kCellString = 6;
inline constexpr std::uint32_t kCellSharedString = 7;
inline constexpr std::uint32_t kFormulaString = 8;
inline constexpr std::uint32_t kFormulaNumber = 9;
inline constexpr std::uint32_t kFormulaBool = 10;
inline constexpr std::uint32_t kFormulaError = 11;
inline constexpr std::uint32_t kSharedStringItem = 19;
inline constexpr std::uint32_t kNumberFormat = 44;
inline constexpr std::uint32_t kXf = 47;
inline constexpr std::uint32_t kCellRichString = 62;
inline constexpr std::uint32_t kBeginSheetData = 145;
inline constexpr std::uint32_t kEndSheetData = 146;
inline constexpr std::uint32_t kWorkbookProperties = 153;
inline constexpr std::uint32_t kBundleSheet = 156;
inline constexpr std::uint32_t kBeginSharedStrings = 159;
inline constexpr std::uint32_t kBeginCellXfs = 617;
inline constexpr std::uint32_t kEndCellXfs = 618;
}  // namespace rec

// A part's records that cannot be read: the reason (translated), without the file's name.
class DamagedPart : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Record {
    std::uint32_t type = 0;
    std::size_t offset = 0;  // where its header starts in the part
    std::string_view data;
};

// Walks the records of one part. A record's type takes one or two bytes and its size one to
// four, seven bits a byte with the high bit saying another byte follows.
class RecordReader {
  public:
    explicit RecordReader(std::string_view part) : part_(part) {}

    // The next record, or nothing at the end of the part; throws DamagedPart when a header or
    // the data runs past the end.
    std::optional<Record> Next();

  private:
    std::string_view part_;
    std::size_t at_ = 0;
};

// The fields of one record, read in order, each checked against the record's size.
class FieldReader {
  public:
    explicit FieldReader(const Record& record) : record_(record) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    double F64();
    void Skip(std::size_t count);
    bool AtEnd() const { return at_ == record_.data.size(); }
    // An XLWideString: a 32-bit count of UTF-16 units, then the units.
    std::u16string WideString();
    // An XLNullableWideString: as above, with the count 0xFFFFFFFF for no string at all.
    std::optional<std::u16string> NullableWideString();
    // A RichStr (the shared strings' and rich cells' form): flags, then the text, then runs
    // and phonetic data that the value does not need.
    std::u16string RichString();

  private:
    void Need(std::size_t count) const;

    const Record& record_;
    std::size_t at_ = 0;
};

// "record 7 at offset 1234 is too short": the record and what is wrong with it, a text marked
// with QT_TRANSLATE_NOOP("xlsb", ...), in the user's language.
std::string RecordDamage(const Record& record, const char* what);

}  // namespace spreadsheet::xlsb
