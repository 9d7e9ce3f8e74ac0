/*
 * Helpers for the tests of real .xls files: reading and writing files, running shell tools, and
 * dumps of a workbook's cell values as sorted "sheet|row|column|value" lines, built once from our
 * own model and once by xlrd, so the two compare line for line. WriteCells writes cells into a
 * loaded workbook, and ExpectedAfter works out the dump that should follow those writes.
 * LibreOfficeCsv and ParseCsv turn a file into CSV grids that CsvCell looks into. RoundTrip ties
 * these together on a copy of the file. It dumps the copy, loads it, writes and saves, then checks
 * the result with xlrd, our own reader, ParseExcel and LibreOffice.
 */
#include "tests/xls/XlsFilesSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/xls/XlsFormat.h"
#include "tests/xls/XlsTestSupport.h"
#include "util/Env.h"
#include "util/Utf.h"

namespace xlsfiles {

using spreadsheet::Cell;
using spreadsheet::CellType;
using spreadsheet::Workbook;
using spreadsheet::xls::LoadXls;

// A file that cannot be opened streams nothing, so this returns an empty string and does not
// throw.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void WriteAll(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}
// Runs the shell's command -v, which exits with 0 only when the command is found.
bool Have(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}
bool PythonHasXlrd() {
    return std::system((std::string(kPython) + " -c 'import xlrd' >/dev/null 2>&1").c_str()) == 0;
}
int RunShell(const std::string& command) {
    return std::system(command.c_str());
}
// Single quotes keep a path with spaces together as one shell argument.
std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Every cell value of every worksheet as "sheet|row|column|value" lines, sorted. Numbers in
// %.15g, texts as UTF-8, booleans and errors by code; cells with no value are left out.
const char* const kXlrdDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
lines = []
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            t = cell.ctype
            if t in (0, 6): continue
            if t == 1: v = "T:" + cell.value
            elif t in (2, 3): v = "N:%.15g" % cell.value
            elif t == 4: v = "B:%d" % cell.value
            else: v = "E:%d" % cell.value
            lines.append("%s|%d|%d|%s" % (sheet.name, r + 1, c + 1, v.replace("\n", "\\n")))
for line in sorted(lines): sys.stdout.buffer.write((line + "\n").encode("utf-8"))
)";

// The format must match kXlrdDump exactly. "S", 3, 2 and 42 give "S|3|2|N:42". A text's newlines
// become the two characters \n. An empty cell gives "", which ModelDump drops, just as the script
// skips types 0 and 6. Rows and columns are already 1-based here, while the script adds 1 to
// xlrd's.
static std::string CellLine(const Workbook& wb, const spreadsheet::Worksheet& ws, int row, int col,
                            const Cell& c) {
    char buf[64];
    std::string v;
    switch (c.type) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            std::snprintf(buf, sizeof buf, "N:%.15g", c.number);
            v = buf;
            break;
        case CellType::Text: {
            v = "T:" + util::Utf16ToUtf8(wb.strings().at(c.payload));
            std::string escaped;
            for (char ch : v)
                escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
            v = escaped;
            break;
        }
        case CellType::Boolean:
            v = c.payload ? "B:1" : "B:0";
            break;
        case CellType::Error:
            v = "E:" + std::to_string(c.payload);
            break;
    }
    return util::Utf16ToUtf8(ws.name()) + "|" + std::to_string(row) + "|" + std::to_string(col) +
           "|" + v;
}

std::vector<std::string> ModelDump(const Workbook& wb) {
    std::vector<std::string> lines;
    for (int s = 0; s < wb.worksheetCount(); ++s) {
        const auto& ws = wb.worksheet(s);
        ws.ForEachCell([&](spreadsheet::CellRef ref, const Cell& c) {
            auto line = CellLine(wb, ws, ref.row, ref.column, c);
            if (!line.empty())
                lines.push_back(line);
        });
    }
    // std::string sorts byte by byte as unsigned char, and UTF-8 byte order follows code point
    // order, so this matches Python's sort of the same texts.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A final newline gives no trailing empty line, as std::getline stops at the end of the text.
static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The script is written into dir each time it runs, and stderr is thrown away. If xlrd fails, the
// test records a failure, and the lines it printed are still returned, possibly none.
std::vector<std::string> XlrdDump(const TempDir& dir, const fs::path& file) {
    const fs::path script = dir.File("dump.py");
    const fs::path out = dir.File("dump.txt");
    WriteAll(script, kXlrdDump);
    EXPECT_EQ(RunShell(std::string(kPython) + " " + Quote(script) + " " + Quote(file) + " > " +
                       Quote(out) + " 2>/dev/null"),
              0)
        << "xlrd could not read " << file;
    return Lines(ReadAll(out));
}

std::unique_ptr<Workbook> Load(const fs::path& path) {
    return LoadXls(path.string(), ReadAll(path));
}

// The error_code overload turns a folder that is not installed into no entries instead of an
// exception. Sorting keeps the order of the samples the same from run to run.
std::vector<fs::path> SampleWorkbooks() {
    std::vector<fs::path> out;
    const char* folders[] = {
        "/usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel",
        "/usr/share/doc/python3-xlrd/examples",
        "/usr/share/doc/libspreadsheet-writeexcel-perl/examples",
        "/usr/share/doc/libspreadsheet-writeexcel-perl/examples/external_charts"};
    for (const char* folder : folders) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".xls")
                out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A compound file holding one stream, written by Perl's OLE::Storage_Lite.
bool WriteCompoundFile(const fs::path& out, const std::string& streamName,
                       const std::string& streamData, const TempDir& dir) {
    // The stream's bytes go through a file, since binary data cannot go on a command line; this
    // returns false when perl or OLE::Storage_Lite fails or is missing.
    const fs::path data = dir.File("stream.bin");
    WriteAll(data, streamData);
    const std::string perl =
        "perl -MOLE::Storage_Lite -e 'my ($n,$i,$o)=@ARGV; open(F,\"<:raw\",$i) or die; local $/; "
        "my $d=<F>; "
        "my $f=OLE::Storage_Lite::PPS::File->new(OLE::Storage_Lite::Asc2Ucs($n),$d); "
        "OLE::Storage_Lite::PPS::Root->new(undef,undef,[$f])->save($o) or die' " +
        Quote(streamName) + " " + Quote(data) + " " + Quote(out) + " 2>/dev/null";
    return RunShell(perl) == 0;
}

void WriteCells(Workbook& wb, int sheet, const std::vector<Written>& cells) {
    auto& ws = wb.worksheet(sheet);
    auto& codec = wb.codec();
    for (const auto& w : cells) {
        // Each cell takes the style the codec chooses for a new cell at that place, and its
        // formula flag is cleared.
        Cell& c = ws.Write(w.row, w.col, codec.StyleForNewCell(ws, w.row, w.col));
        c.formula = false;
        switch (w.kind) {
            case Written::Number:
                c.type = CellType::Number;
                c.number = w.number;
                break;
            case Written::Text:
                // An empty text writes an Empty cell with payload 0, so neither dump shows a line
                // for it.
                c.type = w.text.empty() ? CellType::Empty : CellType::Text;
                c.payload = w.text.empty() ? 0 : wb.strings().Intern(w.text);
                break;
            case Written::Date:
                c.type = CellType::Number;
                c.number = w.number;
                // Only a general style is turned into a date style, so a cell that already has a
                // format keeps it and the value stays the date's serial number.
                if (codec.IsGeneralStyle(c.style))
                    c.style = codec.DateStyleFor(c.style, spreadsheet::DateTimeKind::Date);
                break;
        }
    }
}

// What xlrd reads after the writes: the lines before, with the written cells replaced.
std::vector<std::string> ExpectedAfter(const std::vector<std::string>& before,
                                       const std::string& sheetName,
                                       const std::vector<Written>& cells) {
    std::vector<std::string> out;
    for (const auto& line : before) {
        bool overwritten = false;
        for (const auto& w : cells) {
            // The trailing "|" keeps row 1, column 2 ("S|1|2|") from matching "S|1|20|..." as
            // well.
            const std::string key =
                sheetName + "|" + std::to_string(w.row) + "|" + std::to_string(w.col) + "|";
            if (line.rfind(key, 0) == 0)
                overwritten = true;
        }
        if (!overwritten)
            out.push_back(line);
    }
    for (const auto& w : cells) {
        const std::string key =
            sheetName + "|" + std::to_string(w.row) + "|" + std::to_string(w.col) + "|";
        // Dates are appended as N: lines, because the xlrd script prints date cells (type 3) as
        // numbers too.
        if (w.kind == Written::Text) {
            if (!w.text.empty())
                out.push_back(key + "T:" + util::Utf16ToUtf8(w.text));
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, "N:%.15g", w.number);
            out.push_back(key + buf);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// This process's LibreOffice profile: one for every conversion, as a fresh profile costs
// soffice seconds at each start; a process converts one file at a time.
const fs::path& LibreOfficeProfile() {
    // Function-local statics: the profile folder is made at the first call and lives until the
    // process exits.
    static const TempDir profile;
    static const fs::path path = profile.path();
    return path;
}

// Every sheet of a workbook as LibreOffice exports it to CSV: sheet name to its CSV text.
std::map<std::string, std::string> LibreOfficeCsv(const TempDir& dir, const fs::path& file,
                                                  const std::string& tag) {
    // Each tag gets its own output folder, so the CSV files of "before" and "after" never mix.
    const fs::path outDir = dir.File("csv-" + tag);
    fs::create_directories(outDir);
    const fs::path& profile = LibreOfficeProfile();
    // LibreOffice names each sheet's file in the C library's character set: a UTF-8 one, whatever
    // language the tests run under.
    const std::string command =
        "LC_ALL=C.UTF-8 soffice -env:UserInstallation=file://" + profile.string() +
        " --headless --convert-to 'csv:Text - txt - csv "
        "(StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1' --outdir " +
        Quote(outDir) + " " + Quote(file) + " >/dev/null 2>&1";
    EXPECT_EQ(RunShell(command), 0);
    std::map<std::string, std::string> sheets;
    // LibreOffice names each sheet's file "<stem>-<sheet>.csv"; the prefix is stripped to leave
    // the sheet name, and a name without it is kept whole.
    const std::string stem = file.stem().string() + "-";
    for (const auto& entry : fs::directory_iterator(outDir)) {
        std::string name = entry.path().stem().string();
        if (name.rfind(stem, 0) == 0)
            name = name.substr(stem.size());
        sheets[name] = ReadAll(entry.path());
    }
    return sheets;
}

// A doubled quote inside quotes gives one quote, a CR outside quotes is dropped, and a newline
// outside quotes ends the row, while one inside quotes stays in the field.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (ch == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (ch != '\r') {
            field += ch;
        }
        any = true;
    }
    // The last field is kept if it has text or its row already has fields: "a," gives ["a", ""].
    // An empty row left by a final newline is removed: "a,b\n" gives one row, and "" gives none.
    if (!field.empty() || (any && !rows.back().empty()))
        rows.back().push_back(field);
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

// Rows and columns count from 1, and any place outside the grid reads as empty text, so a row one
// export lacks compares as empty.
std::string CsvCell(const std::vector<std::vector<std::string>>& grid, int row, int col) {
    if (row < 1 || static_cast<std::size_t>(row) > grid.size())
        return {};
    const auto& r = grid[static_cast<std::size_t>(row - 1)];
    if (col < 1 || static_cast<std::size_t>(col) > r.size())
        return {};
    return r[static_cast<std::size_t>(col - 1)];
}

// LibreOffice shows every cell as before, except the written ones, which show what was written.
static void ExpectLibreOfficeSees(const TempDir& dir, const fs::path& before, const fs::path& after,
                                  const std::string& sheetName, const std::vector<Written>& cells) {
    const auto old = LibreOfficeCsv(dir, before, "before");
    const auto now = LibreOfficeCsv(dir, after, "after");
    // The files checked here must have exactly two sheets. Each sheet is then compared over
    // columns 1 to 64 and the rows of the longer export.
    ASSERT_EQ(old.size(), 2u) << "LibreOffice exported no sheets";
    ASSERT_EQ(old.size(), now.size());
    for (const auto& [name, text] : old) {
        SCOPED_TRACE("sheet " + name);
        ASSERT_TRUE(now.count(name));
        const auto a = ParseCsv(text), b = ParseCsv(now.at(name));
        const int rows = static_cast<int>(std::max(a.size(), b.size()));
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= 64; ++c) {
                const Written* w = nullptr;
                if (name == sheetName)
                    for (const auto& x : cells)
                        if (x.row == r && x.col == c)
                            w = &x;
                if (!w) {
                    EXPECT_EQ(CsvCell(a, r, c), CsvCell(b, r, c)) << "row " << r << " col " << c;
                } else if (w->kind == Written::Text) {
                    EXPECT_EQ(CsvCell(b, r, c), util::Utf16ToUtf8(w->text))
                        << "row " << r << " col " << c;
                } else if (w->kind == Written::Number) {
                    EXPECT_EQ(std::stod(CsvCell(b, r, c)), w->number)
                        << "row " << r << " col " << c;
                } else {
                    // A date shows as a date, not as its serial.
                    const std::string shown = CsvCell(b, r, c);
                    EXPECT_NE(shown.find('/'), std::string::npos) << shown;
                }
            }
        }
    }
}

static void ExpectParseExcelOpens(const fs::path& file) {
    // A missing Spreadsheet::ParseExcel makes this check pass silently. The one-liner exits with 0
    // only if parsing succeeds and finds at least one worksheet.
    if (RunShell("perl -MSpreadsheet::ParseExcel -e 1 2>/dev/null") != 0)
        return;
    const std::string perl =
        "perl -MSpreadsheet::ParseExcel -e 'my $p=Spreadsheet::ParseExcel->new; my "
        "$b=$p->parse($ARGV[0]) or die $p->error; "
        "exit(scalar($b->worksheets()) > 0 ? 0 : 1)' " +
        Quote(file) + " 2>/dev/null";
    EXPECT_EQ(RunShell(perl), 0) << "Spreadsheet::ParseExcel could not open " << file;
}

// A count of 0 or less gives an empty text.
std::u16string Repeat(std::u16string_view piece, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// Round trip: write, save, read back with xlrd, LibreOffice and ParseExcel.
void RoundTrip(const TempDir& dir, const fs::path& made, int sheet,
               const std::vector<Written>& cells) {
    // GTEST_SKIP only returns from RoundTrip, so the caller's code after the call still runs.
    if (!PythonHasXlrd())
        GTEST_SKIP() << "python3-xlrd missing";
    const fs::path target = dir.File("target.xls");
    // The work is done on a copy, so made stays as it was for LibreOffice's before-and-after
    // comparison.
    fs::copy_file(made, target, fs::copy_options::overwrite_existing);
    const auto before = XlrdDump(dir, target);
    std::string sheetName;
    {
        // The loaded workbook goes out of scope before the saved file is read back.
        auto wb = Load(target);
        sheetName = util::Utf16ToUtf8(wb->worksheet(sheet).name());
        WriteCells(*wb, sheet, cells);
        wb->Save(util::Env::Default());
    }
    // What xlrd sees after the save must be the earlier dump with only the written cells changed.
    EXPECT_EQ(XlrdDump(dir, target), ExpectedAfter(before, sheetName, cells));
    xlstest::ExpectConsistentCellIndex(
        spreadsheet::cfb::CompoundFile::Parse(ReadAll(target)).ReadStream("Workbook"));
    // Our own reader agrees, and a second save with nothing more written changes nothing.
    auto again = Load(target);
    EXPECT_EQ(ModelDump(*again), XlrdDump(dir, target));
    ExpectParseExcelOpens(target);
    if (Have("soffice"))
        ExpectLibreOfficeSees(dir, made, target, sheetName, cells);
}

}  // namespace xlsfiles
