/*
 * Gathers every BIFF8 formula into the workbook's formula table. First it builds one
 * FormulaTokenContext from the global SUPBOOK, EXTERNNAME, EXTERNSHEET and NAME records, in stream
 * order. Then it walks each worksheet's records at substream depth 1, translating plain FORMULA
 * cells directly. It sets aside cells whose tokens point to a shared or array formula and resolves
 * them once the sheet's SHRFMLA and ARRAY records are known. Tokens that FormulaTextOfTokens
 * refuses are dropped silently, so those cells keep their stored results. Defined names are
 * translated last, and the table is created only when at least one cell formula was translated.
 */
#include "spreadsheet/xls/XlsFormulas.h"

#include <cstdio>
#include <map>
#include <optional>

#include "spreadsheet/xls/BiffText.h"
#include "util/Coding.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::xls {
namespace {

// Records of the globals and the sheets that formulas need.
constexpr std::uint16_t kExternSheet = 0x0017;
// NAME records are numbered by their order among the globals. Name tokens count from 1 in that
// order.
constexpr std::uint16_t kName = 0x0018;
constexpr std::uint16_t kSupBook = 0x01AE;
constexpr std::uint16_t kExternName = 0x0023;
constexpr std::uint16_t kUncalced = 0x005E;
// SHRFMLA and ARRAY both hold the tokens of a group of cells, keyed by the group's first row and
// column.
constexpr std::uint16_t kSharedFormula = 0x04BC;
constexpr std::uint16_t kArrayFormula = 0x0221;
// A SUPBOOK that stands for the workbook itself, and the one of add-in functions.
constexpr std::uint16_t kSelfReference = 0x0401;
// The value in bytes 2 to 3 of a SUPBOOK that marks the add-in book, whose EXTERNNAMEs are
// function names.
constexpr std::uint16_t kAddInReference = 0x3A01;
// FORMULA's option bits: calculate always, calculate when the file is opened.
constexpr std::uint16_t kAlwaysCalculate = 0x0001;
// A FORMULA with either bit set is marked to be calculated.
constexpr std::uint16_t kCalculateOnLoad = 0x0002;
// A NAME of the application's own (print area ...): its name is one code byte.
constexpr std::uint16_t kBuiltInName = 0x0020;
// A NAME record's name: BIFF8's unicode string without a length of its own.
std::string NameOf(const Record& r, std::uint16_t options, std::size_t length) {
    // Byte 14 is the name string's flags byte. The characters start at byte 15.
    if (r.data.size() < 15)
        return {};
    const bool wide = (static_cast<std::uint8_t>(r.data[14]) & 0x01) != 0;
    // Returning an empty name keeps these out of the table. ReadXlsFormulas skips empty names, and
    // name tokens that refer to them are refused.
    if (options & kBuiltInName)
        return {};  // print areas, filters: not used by the cells' formulas
    if (r.data.size() < 15 + length * (wide ? 2 : 1))
        return {};
    std::u16string name;
    for (std::size_t i = 0; i < length; ++i)
        name += wide ? static_cast<char16_t>(util::GetU16(r.data, 15 + 2 * i))
                     : static_cast<char16_t>(static_cast<std::uint8_t>(r.data[15 + i]));
    return util::Utf16ToUtf8(name);
}

}  // namespace

// Does nothing for BIFF5 files. Their tokens differ, and FormulaTextOfTokens reads only BIFF8
// tokens.
void ReadXlsFormulas(const XlsDocument& document, Workbook& workbook) {
    if (document.version != BiffVersion::Biff8)
        return;
    FormulaTokenContext context;
    // Parallel to context.books: whether each SUPBOOK is this workbook. EXTERNSHEET entries use it
    // to decide whether they are internal.
    std::vector<bool> selfBooks;
    struct NameRecord {
        std::string name;
        std::int32_t sheet;
        std::string_view tokens;
    };
    std::vector<NameRecord> nameRecords;
    // One entry for each BOUNDSHEET, in order. Charts and other non-worksheets get an empty name,
    // which SheetOf turns into "#REF!".
    for (const SheetEntry& s : document.sheets)
        context.sheetNames.push_back(
            s.worksheetIndex >= 0 && s.worksheetIndex < workbook.worksheetCount()
                ? util::Utf16ToUtf8(workbook.worksheet(s.worksheetIndex).name())
                : std::string());
    for (const Record& r : document.globals) {
        if (r.id == kSupBook) {
            // Bytes 2 to 3 read 0x0401 for this workbook and 0x3A01 for the add-in book. A shorter
            // record counts as neither.
            selfBooks.push_back(r.data.size() >= 4 && util::GetU16(r.data, 2) == kSelfReference);
            context.books.push_back(
                {r.data.size() >= 4 && util::GetU16(r.data, 2) == kAddInReference, {}});
        } else if (r.id == kExternName && !context.books.empty()) {
            // options, 4 reserved bytes, then the name as a BIFF8 string of one length byte
            std::string name;
            // Bytes 6 and 7 hold the name's length and flags. The characters start at byte 8.
            if (r.data.size() >= 8) {
                const std::size_t length = static_cast<std::uint8_t>(r.data[6]);
                const bool wide = (static_cast<std::uint8_t>(r.data[7]) & 0x01) != 0;
                if (r.data.size() >= 8 + length * (wide ? 2 : 1)) {
                    std::u16string text;
                    for (std::size_t i = 0; i < length; ++i)
                        text +=
                            wide ? static_cast<char16_t>(util::GetU16(r.data, 8 + 2 * i))
                                 : static_cast<char16_t>(static_cast<std::uint8_t>(r.data[8 + i]));
                    name = util::Utf16ToUtf8(text);
                }
            }
            // Pushed even when unreadable (empty), so that the 1-based name numbers in the tokens
            // stay aligned.
            context.books.back().names.push_back(std::move(name));
        } else if (r.id == kExternSheet && r.data.size() >= 2) {
            // The stated count is capped by what the record holds, at 6 bytes an entry. For
            // example, a 14-byte record that claims 5 entries gives 2.
            const std::size_t count =
                std::min<std::size_t>(util::GetU16(r.data, 0), (r.data.size() - 2) / 6);
            for (std::size_t i = 0; i < count; ++i) {
                // A SUPBOOK number past the known books gives an entry that is not internal and
                // has book -1. Tokens that use it are refused.
                const std::uint16_t book = util::GetU16(r.data, 2 + 6 * i);
                context.externSheets.push_back(
                    {book < selfBooks.size() && selfBooks[book],
                     static_cast<std::int16_t>(util::GetU16(r.data, 4 + 6 * i)),
                     static_cast<std::int16_t>(util::GetU16(r.data, 6 + 6 * i)),
                     book < selfBooks.size() ? static_cast<std::int32_t>(book) : -1});
            }
        } else if (r.id == kName && r.data.size() >= 14) {
            const std::uint16_t options = util::GetU16(r.data, 0);
            const std::size_t length = static_cast<std::uint8_t>(r.data[3]);
            const std::size_t tokenLength = util::GetU16(r.data, 4);
            // The tab is 1-based: 0 means a global name, otherwise it is a BOUNDSHEET place. A
            // name scoped to a non-worksheet gets sheet -1.
            const std::uint16_t tab = util::GetU16(r.data, 8);
            std::string name = NameOf(r, options, length);
            const bool wide = r.data.size() > 14 && (static_cast<std::uint8_t>(r.data[14]) & 1);
            const std::size_t tokensAt = 15 + length * (wide ? 2 : 1);
            std::string_view tokens;
            // A token run that would pass the record's end leaves the tokens empty, and the name
            // is skipped later.
            if (tokensAt + tokenLength <= r.data.size())
                tokens = r.data.substr(tokensAt, tokenLength);
            std::int32_t sheet = -1;
            if (tab > 0 && tab <= document.sheets.size())
                sheet = document.sheets[tab - 1].worksheetIndex;
            // Pushed even when empty, so the token numbers keep matching NAME records.
            context.names.push_back(name);
            nameRecords.push_back({std::move(name), sheet, tokens});
        }
    }

    std::vector<FormulaText> cells;
    bool calculateOnLoad = false;
    for (const SheetEntry& s : document.sheets) {
        if (s.worksheetIndex < 0)
            continue;
        struct Member {
            std::int32_t row, column, masterRow, masterColumn;
            bool calculate;
        };
        struct Group {
            std::string_view tokens;
            bool array = false;
        };
        std::vector<Member> members;
        std::map<std::pair<std::int32_t, std::int32_t>, Group> groups;
        // Counts BOF and EOF so that records of embedded substreams (depth 2 and more) are
        // skipped.
        int depth = 0;
        for (std::size_t at = s.start; at < s.end;) {
            Record r;
            try {
                // A record that cannot be read ends the walk of this sheet. Formulas already
                // collected are kept.
                r = ReadRecordAt(document.stream, at);
            } catch (const SpreadsheetError&) {
                break;
            }
            at = r.end();
            if (r.id == rec::kBof)
                ++depth;
            // Taken before the EOF decrement, so a BOF and its EOF count at the same depth.
            const int recordDepth = depth;
            if (r.id == rec::kEof)
                --depth;
            if (recordDepth != 1)
                continue;
            if (r.id == kUncalced) {
                calculateOnLoad = true;
            } else if (r.id == rec::kFormula && r.data.size() >= 22) {
                // The fields used: row at 0, column at 2, options at 14, token length at 20,
                // tokens from 22.
                const std::int32_t row = util::GetU16(r.data, 0), col = util::GetU16(r.data, 2);
                const bool calculate =
                    (util::GetU16(r.data, 14) & (kAlwaysCalculate | kCalculateOnLoad)) != 0;
                const std::size_t length = util::GetU16(r.data, 20);
                if (22 + length > r.data.size() || length == 0)
                    continue;
                const std::string_view tokens = r.data.substr(22, length);
                // A single 0x01 token followed by the first cell's row and column (two 16-bit
                // values) points to a group. Such cells wait until all of the sheet's SHRFMLA and
                // ARRAY records are read.
                if (tokens[0] == 0x01 && length >= 5) {  // the cell uses a shared or array formula
                    members.push_back(
                        {row, col, util::GetU16(tokens, 1), util::GetU16(tokens, 3), calculate});
                    continue;
                }
                try {
                    cells.push_back({s.worksheetIndex, CellRef{row + 1, col + 1},
                                     FormulaTextOfTokens(tokens, context, row, col, false),
                                     calculate});
                } catch (const SpreadsheetError&) {
                    // not translated: its stored result stands
                }
            } else if ((r.id == kSharedFormula && r.data.size() >= 10) ||
                       (r.id == kArrayFormula && r.data.size() >= 14)) {
                // The key is the first row (16 bits at 0) and the first column (the byte at 4).
                // The token length sits at 12 for ARRAY and at 8 for SHRFMLA. A later record with
                // the same key replaces an earlier one.
                const bool array = r.id == kArrayFormula;
                const std::size_t lengthAt = array ? 12 : 8;
                const std::size_t length = util::GetU16(r.data, lengthAt);
                if (lengthAt + 2 + length > r.data.size())
                    continue;
                groups[{util::GetU16(r.data, 0), static_cast<std::uint8_t>(r.data[4])}] = {
                    r.data.substr(lengthAt + 2, length), array};
            }
        }
        // Resolved after the sheet's walk, because a member's FORMULA can come before the record
        // of its group.
        for (const Member& m : members) {
            const auto group = groups.find({m.masterRow, m.masterColumn});
            if (group == groups.end())
                continue;
            // An array formula's text belongs to its first cell; the others hold its results.
            if (group->second.array && (m.row != m.masterRow || m.column != m.masterColumn))
                continue;
            try {
                // Shared tokens are read relative to each member's own cell. Array tokens are read
                // as absolute.
                cells.push_back({s.worksheetIndex, CellRef{m.row + 1, m.column + 1},
                                 FormulaTextOfTokens(group->second.tokens, context, m.row, m.column,
                                                     !group->second.array),
                                 m.calculate, group->second.array});
            } catch (const SpreadsheetError&) {
            }
        }
    }
    // With no cell formulas, no table is made, and defined names are not kept either.
    if (cells.empty())
        return;
    WorkbookFormulas& formulas = workbook.MakeFormulas();
    formulas.cells = std::move(cells);
    formulas.calculateOnLoad = calculateOnLoad;
    // Names are translated at cell (0,0) with no offsets. A name whose tokens are refused is still
    // listed, with empty text and false as its last field.
    for (const NameRecord& n : nameRecords) {
        if (n.name.empty() || n.tokens.empty())
            continue;
        try {
            formulas.names.push_back(
                {n.name, n.sheet, FormulaTextOfTokens(n.tokens, context, 0, 0, false)});
        } catch (const SpreadsheetError&) {
            // Formulas that use it cannot be calculated, rather than give #NAME?.
            formulas.names.push_back({n.name, n.sheet, std::string(), false});
        }
    }
}

}  // namespace spreadsheet::xls
