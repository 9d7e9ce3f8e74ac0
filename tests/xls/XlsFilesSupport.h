#pragma once

// What the tests of real .xls files share: temporary folders, the other programs that read a
// saved file back (xlrd, LibreOffice, Spreadsheet::ParseExcel) and their dumps, and the writes
// a round trip makes.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/model/Workbook.h"
#include "tests/support/TestFiles.h"

namespace xlsfiles {

namespace fs = std::filesystem;

inline const char* const kPython = "/usr/bin/python3";

std::string ReadAll(const fs::path& path);
void WriteAll(const fs::path& path, std::string_view data);
bool Have(const std::string& command);
bool PythonHasXlrd();
int RunShell(const std::string& command);
std::string Quote(const fs::path& p);

// The xls file tests' scratch folders.
using TempDir = testsupport::TemporaryDirectory;

// Every cell value of every worksheet as "sheet|row|column|value" lines, sorted. Numbers in
// %.15g, texts as UTF-8, booleans and errors by code; cells with no value are left out.
std::vector<std::string> ModelDump(const spreadsheet::Workbook& wb);
// The same lines as xlrd reads them.
std::vector<std::string> XlrdDump(const TempDir& dir, const fs::path& file);

std::unique_ptr<spreadsheet::Workbook> Load(const fs::path& path);
// The .xls samples of Debian's Perl and Python spreadsheet packages that are installed.
std::vector<fs::path> SampleWorkbooks();
// A compound file holding one stream, written by Perl's OLE::Storage_Lite.
bool WriteCompoundFile(const fs::path& out, const std::string& streamName,
                       const std::string& streamData, const TempDir& dir);

struct Written {
    int row, col;
    enum Kind { Number, Text, Date } kind;
    double number;
    std::u16string text;
};

void WriteCells(spreadsheet::Workbook& wb, int sheet, const std::vector<Written>& cells);
// What xlrd reads after the writes: the lines before, with the written cells replaced.
std::vector<std::string> ExpectedAfter(const std::vector<std::string>& before,
                                       const std::string& sheetName,
                                       const std::vector<Written>& cells);

// This process's LibreOffice profile: one for every conversion, as a fresh profile costs
// soffice seconds at each start; a process converts one file at a time.
const fs::path& LibreOfficeProfile();
// Every sheet of a workbook as LibreOffice exports it to CSV: sheet name to its CSV text.
std::map<std::string, std::string> LibreOfficeCsv(const TempDir& dir, const fs::path& file,
                                                  const std::string& tag);
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);
std::string CsvCell(const std::vector<std::vector<std::string>>& grid, int row, int col);

std::u16string Repeat(std::u16string_view piece, int n);

// Round trip: write, save, read back with xlrd, LibreOffice and ParseExcel.
void RoundTrip(const TempDir& dir, const fs::path& made, int sheet,
               const std::vector<Written>& cells);

}  // namespace xlsfiles
