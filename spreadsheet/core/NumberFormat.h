#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/model/WorkbookCodec.h"

namespace spreadsheet {

// What a number format code makes of a number: a date or time when it holds date or time codes
// (outside quotes, escapes and colour or condition brackets), currency when it holds a currency
// sign or a [$...] currency tag, plain otherwise. One rule for every file format.
NumberKind ClassifyNumberFormat(std::u16string_view formatCode);

// The same for the built-in format numbers that files may use without writing the code
// (14 to 22 and 45 to 47 are dates and times, the East Asian built-ins 27 to 36 and 50 to 58
// dates; 5 to 8 are currency, and of the accounting formats 41 to 44 the two with the locale's
// sign, 42 and 44).
NumberKind BuiltInNumberFormatKind(int formatId);

// The formats a written date or time gets when its cell shows General, in every file format:
// the built-in short date and h:mm:ss, and one custom format for a date with a time.
inline constexpr std::uint32_t kWrittenDateFormatId = 14;
inline constexpr std::uint32_t kWrittenTimeFormatId = 21;
inline constexpr std::u16string_view kWrittenDateTimeFormatCode = u"yyyy/m/d h:mm:ss";

// Numbers below this are the built-in formats; a workbook's own codes take this and above.
inline constexpr std::uint32_t kFirstCustomFormatId = 164;

// A workbook's number formats by number: the codes its file defines, and those added since it
// was loaded (a written date with a time needs one). Both file formats keep their formats so.
class NumberFormatTable {
  public:
    // Loading: the file defines `code` as format `id` (a later definition replaces it).
    void Define(std::uint32_t id, std::u16string code) { fileCodes_[id] = std::move(code); }

    // The code of format `id`, or nullptr for a built-in format the workbook does not spell out.
    const std::u16string* CodeOf(std::uint32_t id) const;
    NumberKind KindOf(std::uint32_t id) const;
    // True when the format shows numbers as General: its code says "General" (in any letter
    // case), or it has no code and is built-in format 0.
    bool IsGeneral(std::uint32_t id) const;

    // The format a written date or time shows in: the built-in short date or h:mm:ss, or for a
    // date with a time the custom code, found or added. An added format takes a number from
    // kFirstCustomFormatId on, above every number the table knows and not below `freeFrom`:
    // no style names a format from there on (a style naming a format the file does not define
    // would change its look).
    std::uint32_t IdForWritten(DateTimeKind kind, std::uint32_t freeFrom);

    const std::map<std::uint32_t, std::u16string>& fileCodes() const { return fileCodes_; }
    // The formats added since loading or the last Commit, in the order added.
    const std::vector<std::pair<std::uint32_t, std::u16string>>& added() const { return added_; }
    // The file has been saved with the added formats: they are the file's now.
    void Commit();

  private:
    std::map<std::uint32_t, std::u16string> fileCodes_;
    std::vector<std::pair<std::uint32_t, std::u16string>> added_;
};

}  // namespace spreadsheet
