#include "spreadsheet/xlsb/XlsbReader.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/xls/XlsReader.h"
#include "spreadsheet/xlsb/Biff12Records.h"
#include "util/Tr.h"

namespace spreadsheet::xlsb {
namespace {

constexpr std::uint32_t kDate1904 = 0x00000001;        // BrtWbProp's f1904
constexpr std::uint32_t kSheetStateMask = 0x03;        // BrtBundleSh's hsState
constexpr std::uint32_t kStyleIndexMask = 0x00FFFFFF;  // a cell's iStyleRef, below its flags
// A shared string takes at least five bytes of its record (flags and count): a count in the
// part's header never reserves more than that.
constexpr std::size_t kSmallestSharedString = 5;

// A 0-based row or column of the file as the 1-based place the builder checks; one far past
// the grid stays past it.
std::int32_t Place(std::uint32_t zeroBased) {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(zeroBased, std::numeric_limits<std::int32_t>::max() - 1) + 1);
}

bool IsCellRecord(std::uint32_t type) {
    return (type >= rec::kCellBlank && type <= rec::kFormulaError) || type == rec::kCellRichString;
}

// The fields of a sheet's entry before its relationship id: its state and tab id.
constexpr std::size_t kBundleSheetFieldsSize = 8;

// A sheet's entry with its relationship id at `idAt`, when its texts end with the record.
std::optional<SheetEntry> ReadBundleSheet(const Record& r, std::size_t idAt) {
    FieldReader f(r);
    SheetEntry sheet;
    const std::uint32_t state = f.U32() & kSheetStateMask;
    sheet.visibility = state == 1   ? SheetVisibility::Hidden
                       : state == 2 ? SheetVisibility::VeryHidden
                                    : SheetVisibility::Visible;
    f.Skip(idAt - 4);
    if (const auto id = f.NullableWideString()) {
        std::string ascii;
        for (char16_t c : *id)
            ascii += c < 0x80 ? static_cast<char>(c) : '?';
        sheet.relationshipId = std::move(ascii);
    }
    sheet.name = f.WideString();
    if (!f.AtEnd())
        return std::nullopt;
    return sheet;
}

}  // namespace

WorkbookPart ReadWorkbookPart(std::string_view part) {
    WorkbookPart book;
    RecordReader records(part);
    while (const auto r = records.Next()) {
        FieldReader f(*r);
        if (r->type == rec::kWorkbookProperties) {
            book.date1904 = (f.U32() & kDate1904) != 0;
        } else if (r->type == rec::kBundleSheet) {
            // Excel's form has the sheet's state and tab id before its relationship id; files
            // of some early writers hold one more 32-bit field there. The form whose texts
            // fill the record exactly is the one the file holds.
            std::optional<SheetEntry> sheet;
            try {
                sheet = ReadBundleSheet(*r, kBundleSheetFieldsSize);
            } catch (const DamagedPart&) {
            }
            if (!sheet)
                sheet = ReadBundleSheet(*r, kBundleSheetFieldsSize + 4);
            if (!sheet)
                throw DamagedPart(
                    RecordDamage(*r, QT_TRANSLATE_NOOP("xlsb", "is no readable sheet entry")));
            if (book.sheets.size() >= readonly::kMaxSheets)
                throw DamagedPart(util::Tr("xlsb",
                                           "the workbook lists more than %1 sheets, more than this "
                                           "application loads")
                                      .Arg(readonly::kMaxSheets));
            book.sheets.push_back(std::move(*sheet));
        }
    }
    return book;
}

std::vector<std::uint32_t> ReadCellStyles(std::string_view part) {
    NumberFormatTable formats;
    std::vector<std::uint16_t> xfFormats;
    bool inCellXfs = false;
    RecordReader records(part);
    while (const auto r = records.Next()) {
        FieldReader f(*r);
        switch (r->type) {
            case rec::kNumberFormat: {
                const std::uint16_t id = f.U16();
                formats.Define(id, f.WideString());
                break;
            }
            case rec::kBeginCellXfs:
                inCellXfs = true;
                break;
            case rec::kEndCellXfs:
                inCellXfs = false;
                break;
            case rec::kXf:
                // The cell style XFs come first, in a section of their own: cells name these.
                if (inCellXfs) {
                    f.Skip(2);  // the parent style XF
                    xfFormats.push_back(f.U16());
                }
                break;
            default:
                break;
        }
    }
    std::vector<std::uint32_t> styles;
    styles.reserve(xfFormats.size());
    for (std::uint16_t format : xfFormats)
        styles.push_back(readonly::StyleOfKind(formats.KindOf(format)));
    return styles;
}

std::uint32_t ReadSharedStrings(std::string_view part, readonly::WorkbookBuilder& builder) {
    std::uint32_t count = 0;
    RecordReader records(part);
    while (const auto r = records.Next()) {
        FieldReader f(*r);
        if (r->type == rec::kBeginSharedStrings) {
            f.Skip(4);  // every use of a string
            const std::uint32_t unique = f.U32();
            builder.workbook().strings().reserve(
                std::min<std::size_t>(unique, part.size() / kSmallestSharedString + 1));
        } else if (r->type == rec::kSharedStringItem) {
            // No more texts than a workbook may have cells: each costs memory beyond its bytes.
            if (count >= readonly::kMaxCells)
                builder.Fail(util::Tr("xlsb",
                                      "holds more than %1 shared strings, more than this "
                                      "application loads")
                                 .Arg(readonly::kMaxCells)
                                 .Str());
            builder.AddText(f.RichString());
            ++count;
        }
    }
    return count;
}

void ReadWorksheetPart(std::string_view part, const SheetContext& context, Worksheet& sheet,
                       readonly::WorkbookBuilder& builder) {
    std::optional<std::uint32_t> row;  // the row of the cells that follow, from its header
    bool inSheetData = false;
    RecordReader records(part);
    while (const auto r = records.Next()) {
        if (r->type == rec::kBeginSheetData) {
            inSheetData = true;
            continue;
        }
        if (r->type == rec::kEndSheetData) {
            inSheetData = false;
            continue;
        }
        if (!inSheetData)
            continue;
        FieldReader f(*r);
        if (r->type == rec::kRowHeader) {
            row = f.U32();
            continue;
        }
        if (!IsCellRecord(r->type) || r->type == rec::kCellBlank)
            continue;
        if (!row)
            throw DamagedPart(
                RecordDamage(*r, QT_TRANSLATE_NOOP("xlsb", "holds a cell before any row")));
        const std::uint32_t column = f.U32();
        const std::uint32_t xf = f.U32() & kStyleIndexMask;
        Cell cell;
        const auto number = [&](double value) {
            cell.type = CellType::Number;
            cell.number = value;
            const auto& styles = *context.cellStyles;
            cell.style = xf < styles.size() ? styles[xf] : readonly::kGeneralStyle;
        };
        const auto text = [&](std::u16string value) {
            cell.type = CellType::Text;
            cell.payload = builder.AddText(std::move(value));
        };
        switch (r->type) {
            case rec::kCellRk:
                number(xls::DecodeRk(f.U32()));
                break;
            case rec::kCellReal:
            case rec::kFormulaNumber:
                number(f.F64());
                break;
            case rec::kCellError:
            case rec::kFormulaError:
                cell.type = CellType::Error;
                cell.payload = f.U8();
                break;
            case rec::kCellBool:
            case rec::kFormulaBool:
                cell.type = CellType::Boolean;
                cell.payload = f.U8() != 0 ? 1 : 0;
                break;
            case rec::kCellString:
            case rec::kFormulaString:
                text(f.WideString());
                break;
            case rec::kCellRichString:
                text(f.RichString());
                break;
            case rec::kCellSharedString: {
                const std::uint32_t index = f.U32();
                if (index >= context.sharedStringCount)
                    throw DamagedPart(RecordDamage(
                        *r, QT_TRANSLATE_NOOP("xlsb",
                                              "refers to a shared string that does not exist")));
                cell.type = CellType::Text;
                cell.payload = context.firstSharedString + index;
                break;
            }
            default:
                break;
        }
        cell.formula = r->type >= rec::kFormulaString && r->type <= rec::kFormulaError;
        builder.Put(sheet, Place(*row), Place(column), cell);
    }
}

}  // namespace spreadsheet::xlsb
