#include "fuzz/WorkbookFuzzing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "spreadsheet/application/WorkbookFile.h"
#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/core/CellValues.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/XlsFormat.h"
#include "tests/support/MemoryEnv.h"
#include "util/Env.h"
#include "util/OfficeLock.h"
#include "util/RandomAccessFiles.h"

namespace fuzzing {

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void ExerciseCompoundFile(std::string_view bytes) {
    spreadsheet::cfb::CompoundFile file;
    try {
        file = spreadsheet::cfb::CompoundFile::Parse(bytes);
    } catch (const spreadsheet::SpreadsheetError&) {
        return;
    }
    std::string written;
    try {
        written = file.Serialize({});
    } catch (const spreadsheet::SpreadsheetError&) {
        return;  // names that cannot be written back (too long, two alike)
    }
    spreadsheet::cfb::CompoundFile again = spreadsheet::cfb::CompoundFile::Parse(written);
    for (const spreadsheet::cfb::Entry& e : file.root().children)
        if (e.kind == spreadsheet::cfb::Entry::Kind::Stream &&
            again.ReadStream(e.name) != file.ReadStream(e.name))
            Broken("a stream changed through Serialize and Parse");
}

// Equal values; a NaN (a damaged number) equals itself, as it comes back through a save.
bool SameValue(const automation::Variant& a, const automation::Variant& b) {
    const bool number =
        a.type() == automation::VarType::R8 || a.type() == automation::VarType::Date;
    if (number && a.type() == b.type() && std::isnan(a.doubleValue()) &&
        std::isnan(b.doubleValue()))
        return true;
    return a == b;
}

// A cell's text with every character outside printable ASCII as \uXXXX, to show what changed.
std::string Escaped(const automation::Variant& value) {
    std::string out;
    for (char16_t c : value.text()) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

using Values = std::map<std::tuple<int, std::int32_t, std::int32_t>, automation::Variant>;

Values ReadEveryCell(const spreadsheet::Workbook& book) {
    Values values;
    for (int s = 0; s < book.worksheetCount(); ++s)
        book.worksheet(s).ForEachCell([&](spreadsheet::CellRef ref, const spreadsheet::Cell& cell) {
            values.emplace(std::make_tuple(s, ref.row, ref.column),
                           spreadsheet::CellValue(book, &cell));
        });
    return values;
}

void Calculate(spreadsheet::Workbook& book) {
    try {
        spreadsheet::calc::UpdateFormulas(book);
    } catch (const spreadsheet::SpreadsheetError&) {
        // the library refused the workbook's formulas as a whole, with the reason
    }
}

Outcome ExerciseWorkbook(std::string_view bytes) {
    const std::string path = "/fuzz/input.xls";
    std::unique_ptr<spreadsheet::Workbook> book;
    try {
        book = spreadsheet::LoadWorkbookFromBytes(path, std::string(bytes));
    } catch (const spreadsheet::SpreadsheetError&) {
        return Outcome::Refused;
    }
    if (!book)
        Broken("the loader returned no workbook and no error");
    // Formulas are calculated as when a cell of the workbook is read; what cannot be calculated
    // is remembered per cell, and nothing may crash or hang on the way.
    Calculate(*book);
    // A large part is read as its cells are used, so damage in it shows at the first read,
    // as the reason the workbook is refused then.
    Values before;
    try {
        before = ReadEveryCell(*book);
    } catch (const spreadsheet::SpreadsheetError&) {
        return Outcome::Refused;
    }
    if (book->worksheetCount() == 0)
        return Outcome::Loaded;

    // Write a text and a number into the first sheet, save, and load the result again.
    spreadsheet::Worksheet& sheet = book->worksheet(0);
    const std::u16string text = u"fuzz 文本";
    const std::uint32_t textIndex = book->strings().Append(text);
    struct Written {
        std::int32_t row, column;
        spreadsheet::Cell cell;
    };
    Written writes[] = {{1, 1, {}}, {3, 2, {}}};
    writes[0].cell.type = spreadsheet::CellType::Text;
    writes[0].cell.payload = textIndex;
    writes[1].cell.type = spreadsheet::CellType::Number;
    writes[1].cell.number = 42.5;
    for (Written& w : writes) {
        spreadsheet::Cell& cell =
            sheet.Write(w.row, w.column, book->codec().StyleForNewCell(sheet, w.row, w.column));
        cell.type = w.cell.type;
        cell.payload = w.cell.payload;
        cell.number = w.cell.number;
        cell.formula = false;
        w.cell.style = cell.style;
        spreadsheet::calc::NoteWritten(*book, 0, spreadsheet::CellRef{w.row, w.column});
    }
    // What depends on the written cells is calculated before the save, which must keep it.
    Calculate(*book);
    before = ReadEveryCell(*book);
    // Saved in memory, so that the save is read back without touching the disk.
    testsupport::MemoryEnv env;
    env.AddFile(path, std::string(bytes));
    try {
        book->Save(env);
    } catch (const spreadsheet::SpreadsheetError&) {
        // A format saved only by another program (BIFF5, text, web pages, XML Spreadsheet,
        // OpenDocument): its file stays as it was.
        if (*env.Contents(path) != bytes)
            Broken("a refused save changed the file");
        return Outcome::Loaded;
    } catch (const util::IoError&) {
        Broken("saving to memory failed on the file system");
    }
    std::unique_ptr<spreadsheet::Workbook> saved;
    try {
        saved = spreadsheet::LoadWorkbookFromBytes(path, *env.Contents(path));
    } catch (const spreadsheet::SpreadsheetError& e) {
        std::fprintf(stderr, "reloading the saved workbook: %s\n", e.what());
        Broken("a saved workbook cannot be loaded again");
    }
    const Values after = ReadEveryCell(*saved);
    for (const auto& [where, value] : before) {
        auto it = after.find(where);
        const bool empty = value.type() == automation::VarType::Empty;
        if (it == after.end() ? !empty : !SameValue(it->second, value)) {
            const double valueAfter = it == after.end() ? 0.0 : it->second.doubleValue();
            std::fprintf(stderr,
                         "sheet %d row %d column %d: %s %.17g before the save, %s %.17g after\n",
                         std::get<0>(where), std::get<1>(where), std::get<2>(where),
                         automation::VarTypeName(value.type()), value.doubleValue(),
                         it == after.end() ? "no cell" : automation::VarTypeName(it->second.type()),
                         valueAfter);
            if (value.type() == automation::VarType::String)
                std::fprintf(stderr, "  before: %s\n  after:  %s\n", Escaped(value).c_str(),
                             it == after.end() ? "-" : Escaped(it->second).c_str());
            Broken("a cell's value changed through a save");
        }
    }
    return Outcome::Saved;
}

// An .xls file read as it is used (as a large one is, here in pieces of a record or two) gives
// the cells a whole read gives whenever both read it.
void ExerciseXlsAsUsed(std::string_view bytes) {
    if (!spreadsheet::cfb::LooksLikeCompoundFile(bytes))
        return;
    const std::string path = "/fuzz/input.xls";
    Values asUsed, whole;
    try {
        auto book = spreadsheet::xls::LoadXlsAsUsed(
            path, util::RandomAccessFileInMemory(std::string(bytes)), 64);
        if (!book)
            return;
        asUsed = ReadEveryCell(*book);
    } catch (const spreadsheet::SpreadsheetError&) {
        return;  // damage in the cells, met when their rows are read
    }
    try {
        whole = ReadEveryCell(*spreadsheet::LoadWorkbookFromBytes(path, std::string(bytes)));
    } catch (const spreadsheet::SpreadsheetError&) {
        return;
    }
    if (asUsed.size() != whole.size())
        Broken("a workbook read as it is used has other cells than read whole");
    for (const auto& [at, value] : whole) {
        const auto it = asUsed.find(at);
        if (it == asUsed.end() || !SameValue(it->second, value))
            Broken("a workbook read as it is used has another value than read whole");
    }
}

// The bytes as each office suite's lock file: told apart or not, never a crash, and a lock file
// always locks the document its name says.
void ExerciseOfficeLockFile(std::string_view bytes) {
    for (const char* name : {"~$input.xls", ".~lock.input.xls#", ".~input.xls"}) {
        const std::optional<util::OfficeLockFile> lock = util::IdentifyOfficeLockFile(name, bytes);
        if (lock && lock->document != "input.xls")
            Broken("a lock file named another document than its name says");
    }
    (void)util::ParseOwnerFileUser(bytes);
}

}  // namespace

Outcome ExerciseWorkbookBytes(std::string_view bytes) {
    ExerciseCompoundFile(bytes);
    ExerciseOfficeLockFile(bytes);
    ExerciseXlsAsUsed(bytes);
    return ExerciseWorkbook(bytes);
}

}  // namespace fuzzing
