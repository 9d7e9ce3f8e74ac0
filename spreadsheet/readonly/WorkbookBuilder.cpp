#include "spreadsheet/readonly/WorkbookBuilder.h"

#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::readonly {
namespace {

// A worksheet name holds at most this many characters.
constexpr std::size_t kMaxSheetNameLength = 31;

}  // namespace

WorkbookBuilder::WorkbookBuilder(const std::string& path, const FileKind& kind)
    : workbook_(std::make_unique<Workbook>(path)) {
    workbook_->setCodec(std::make_unique<ReadOnlyCodec>(kind));
}

Worksheet& WorkbookBuilder::AddSheet(std::u16string name, SheetVisibility visibility) {
    if (workbook_->worksheetCount() >= kMaxSheets)
        Fail(util::Tr("spreadsheet",
                      "holds more than %1 worksheets, more than this application "
                      "loads")
                 .Arg(kMaxSheets)
                 .Str());
    return workbook_->AddWorksheet(std::move(name), visibility);
}

void WorkbookBuilder::Fail(std::string_view reason) const {
    throw SpreadsheetError(util::Tr("spreadsheet", "\"%1\": %2").Arg(path()).Arg(reason));
}

void WorkbookBuilder::ExpectCells(std::uint64_t count) {
    if (count > kMaxCells - cells_)
        Fail("holds more than " + std::to_string(kMaxCells) +
             " cells, more than this application loads");
}

void WorkbookBuilder::Put(Worksheet& sheet, std::int32_t row, std::int32_t column,
                          const Cell& cell) {
    if (row < 1 || row > kMaxRows)
        Fail("has a value in row " + std::to_string(row) +
             ", beyond the last row of a worksheet (" + std::to_string(kMaxRows) + ")");
    if (column < 1 || column > kMaxColumns)
        Fail("has a value in column " + std::to_string(column) +
             ", beyond the last column of a worksheet (" + std::to_string(kMaxColumns) + ")");
    // Every put counts, a repeated place too: the cap bounds the work a file can ask for.
    ExpectCells(1);
    ++cells_;
    sheet.Load(row, column, cell);
}

std::uint32_t WorkbookBuilder::AddText(std::u16string text) {
    return workbook_->strings().Append(std::move(text));
}

void WorkbookBuilder::PutTextIndex(Worksheet& sheet, std::int32_t row, std::int32_t column,
                                   std::uint32_t text) {
    Cell cell;
    cell.type = CellType::Text;
    cell.payload = text;
    Put(sheet, row, column, cell);
}

void WorkbookBuilder::PutText(Worksheet& sheet, std::int32_t row, std::int32_t column,
                              std::u16string text) {
    if (text.empty())
        return;
    PutTextIndex(sheet, row, column, AddText(std::move(text)));
}

void WorkbookBuilder::PutNumber(Worksheet& sheet, std::int32_t row, std::int32_t column,
                                double number, std::uint32_t style) {
    Cell cell;
    cell.type = CellType::Number;
    cell.number = number;
    cell.style = style;
    Put(sheet, row, column, cell);
}

void WorkbookBuilder::PutBoolean(Worksheet& sheet, std::int32_t row, std::int32_t column,
                                 bool value) {
    Cell cell;
    cell.type = CellType::Boolean;
    cell.payload = value ? 1 : 0;
    Put(sheet, row, column, cell);
}

void WorkbookBuilder::PutError(Worksheet& sheet, std::int32_t row, std::int32_t column,
                               CellError error) {
    Cell cell;
    cell.type = CellType::Error;
    cell.payload = static_cast<std::uint32_t>(error);
    Put(sheet, row, column, cell);
}

std::u16string SheetNameFromPath(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::u16string sheet = util::Utf8ToUtf16(name);
    if (sheet.empty())
        sheet = u"Sheet1";
    if (sheet.size() > kMaxSheetNameLength) {
        sheet.resize(kMaxSheetNameLength);
        // Never end on the first half of a surrogate pair.
        if (sheet.back() >= 0xD800 && sheet.back() <= 0xDBFF)
            sheet.pop_back();
    }
    return sheet;
}

}  // namespace spreadsheet::readonly
