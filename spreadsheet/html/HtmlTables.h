#pragma once

#include <string_view>

namespace spreadsheet {
class Worksheet;
namespace readonly {
class WorkbookBuilder;
}
}  // namespace spreadsheet

namespace spreadsheet::html {

// Puts the cells of every table of a web page into the worksheet, as a spreadsheet opens a page
// saved as "xls": each <tr>'s <td> and <th> cells in document order, the tables one below the
// other; a colspan or rowspan places the value in its first cell and leaves the covered ones
// empty. A cell's value is its text as a browser shows it: tags removed, references decoded,
// white space collapsed and trimmed, <br> and block boundaries (paragraphs, list items, the rows
// of a table nested in the cell) as line breaks, a no-break space as a space that is kept (a
// cell of no-break spaces alone is empty), scripts and styles left out. Every value is a text.
// Returns false when the page has no table.
bool ReadHtmlTables(std::u16string_view html, readonly::WorkbookBuilder& builder, Worksheet& sheet);

}  // namespace spreadsheet::html
