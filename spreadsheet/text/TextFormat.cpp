#include "spreadsheet/text/TextFormat.h"

#include <QtGlobal>

#include <algorithm>

#include "spreadsheet/readonly/TextDecoding.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/text/TextReader.h"
#include "util/Tr.h"

namespace spreadsheet::text {
namespace {

constexpr readonly::FileKind kTextFile = {"delimited text",
                                          QT_TRANSLATE_NOOP("spreadsheet", "a text file")};
// DOS's end-of-file mark, which old programs still put at the end of a text.
constexpr char16_t kEndOfFileMark = u'\x1A';

// A text has no control characters but tab, line ends, form feed and vertical tab; a picture,
// an archive or a program has many (PNG's signature holds a CR LF, an end-of-file mark and NULs
// just to be told from text).
bool HoldsBinaryData(std::u16string_view text) {
    for (const char16_t c : text)
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != u'\v')
            return true;
    return false;
}

}  // namespace

std::unique_ptr<Workbook> LoadDelimitedText(const std::string& path, std::string_view bytes) {
    std::u16string content = readonly::DecodeText(bytes).text;
    if (!content.empty() && content.back() == kEndOfFileMark)
        content.pop_back();
    if (HoldsBinaryData(content))
        throw SpreadsheetError(
            util::Tr("text", "\"%1\" is not a workbook (it holds binary data, not text)")
                .Arg(path));

    readonly::WorkbookBuilder builder(path, kTextFile);
    Worksheet& sheet = builder.AddSheet(readonly::SheetNameFromPath(path));
    const auto clamp = [](std::int64_t n, std::int32_t limit) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(n, std::int64_t{limit} + 1));
    };
    ReadDelimitedText(content, DetectDelimiter(content),
                      [&](std::int64_t row, std::int64_t column, std::u16string field) {
                          builder.PutText(sheet, clamp(row, readonly::kMaxRows),
                                          clamp(column, readonly::kMaxColumns), std::move(field));
                      });
    return builder.Finish();
}

}  // namespace spreadsheet::text
