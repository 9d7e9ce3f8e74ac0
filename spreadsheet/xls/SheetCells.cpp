#include "spreadsheet/xls/SheetCells.h"

#include <algorithm>

#include "spreadsheet/xls/XlsReader.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint16_t kProtectContents = 0x0001;  // PROTECT's fLock

// The data of the CONTINUE records at the start of `following`.
std::vector<std::string_view> ContinuesIn(std::string_view following) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < following.size();) {
        const Record c = ReadRecordAt(following, at);
        if (c.id != rec::kContinue)
            break;
        out.push_back(c.data);
        at = c.end();
    }
    return out;
}

// A BIFF2 cell names its XF in the low six bits of its first attribute byte; 63 says the
// XF is too high for them (an IXFE record would name it), so the default cell XF stands in.
std::uint16_t Biff2Style(const Record& r) {
    const std::uint8_t xf = GetU8(r.data, 4) & 0x3F;
    return xf == 0x3F ? kDefaultCellXf : xf;
}

Cell NumberCell(std::uint16_t xf, double value) {
    Cell c;
    c.style = xf;
    c.type = CellType::Number;
    c.number = value;
    return c;
}

bool InBounds(std::uint32_t row, std::uint32_t col) {
    return row < static_cast<std::uint32_t>(kMaxRows) &&
           col < static_cast<std::uint32_t>(kMaxColumns);
}

}  // namespace

void Damaged(const Record& r, const char* what) {
    throw SpreadsheetError(util::Tr("xls", "damaged workbook stream: record %1 at offset %2 %3")
                               .Arg(HexText(r.id))
                               .Arg(r.offset)
                               .Arg(what));
}

void NeedBytes(const Record& r, std::size_t n) {
    if (r.data.size() < n)
        Damaged(r, "is too short");
}

std::u16string TextReading::StringAt(const Record& r, std::size_t at, bool length16,
                                     std::vector<std::string_view> continues) const {
    if (biff8) {
        std::vector<std::string_view> segments{r.data.substr(std::min(at, r.data.size()))};
        for (auto c : continues)
            segments.push_back(c);
        ContinuedReader in(std::move(segments));
        return ReadUnicodeString(in, length16);
    }
    return ByteStringAt(r, at, length16);
}

std::u16string TextReading::ByteStringAt(const Record& r, std::size_t at, bool length16) const {
    const std::size_t lengthSize = length16 ? 2 : 1;
    NeedBytes(r, at + lengthSize);
    const std::size_t cch = length16 ? GetU16(r.data, at) : GetU8(r.data, at);
    return decoder.Decode(r.data.substr(at + lengthSize, cch));
}

void TakeSheetLayoutRecord(const Record& r, SheetEntry& sheet, Worksheet* ws, XlsDocument& doc) {
    switch (r.id) {
        case rec::kRow: {
            NeedBytes(r, 16);
            // An XF the file does not define (a damaged file) is no format.
            const bool hasFormat = (GetU16(r.data, 12) & kRowGhostDirty) != 0;
            const std::uint16_t xf = GetU16(r.data, 14) & kRowXfMask;
            if (hasFormat && xf < doc.xfs.size())
                sheet.newCellStyles.SetRowStyle(GetU16(r.data, 0) + 1, xf);
            break;
        }
        case rec::kColInfo: {
            NeedBytes(r, 10);
            const std::uint16_t xf = GetU16(r.data, 6);
            sheet.newCellStyles.AddColumnStyle(
                GetU16(r.data, 0) + 1, GetU16(r.data, 2) + 1,
                XfShownFor(xf < doc.xfs.size() ? xf : kDefaultCellXf, doc.xfs.size()));
            break;
        }
        case rec::kProtect:
            // The sheet's own protection (also in BIFF5); a chart's is passed over by depth.
            if (ws && r.data.size() >= 2)
                ws->setProtectedContents((GetU16(r.data, 0) & kProtectContents) != 0);
            break;
        case rec::kDefaultRowHeight:
            if (r.data.size() >= 4) {
                doc.defaultRowHeight = GetU16(r.data, 2);
                doc.defaultRowHeightCustom = (GetU16(r.data, 0) & 0x0001) != 0;
            }
            break;
        default:
            break;
    }
}

std::uint32_t SheetCellReader::EmptyTextIndex() {
    if (!emptyText_)
        emptyText_ = workbook_.strings().Append(std::u16string());
    return *emptyText_;
}

// Cells outside the sheet's grid cannot be addressed: they are left out of the model (and kept
// in the file).
void SheetCellReader::Put(std::uint32_t row, std::uint32_t col, const Cell& c) {
    if (!InBounds(row, col))
        return;
    ws_.Load(static_cast<std::int32_t>(row) + 1, static_cast<std::int32_t>(col) + 1, c);
}

void SheetCellReader::Take(const Record& r, int recordDepth, std::string_view following) {
    // A text result is in the STRING record that follows its formula, across only the records
    // that belong to the formula; anywhere else it is another formula's (or the file is
    // damaged) and the formula's own text stays unknown, as a save keeps it.
    if (recordDepth != 1 || !(BelongsToCell(r.id) || IsFormulaRecord(r.id)))
        pendingString_.reset();
    if (recordDepth != 1)
        return;
    switch (r.id) {
        case rec::kNumber: {
            NeedBytes(r, 14);
            Cell c = NumberCell(GetU16(r.data, 4), GetF64(r.data, 6));
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kRk: {
            NeedBytes(r, 10);
            Cell c = NumberCell(GetU16(r.data, 4), DecodeRk(GetU32(r.data, 6)));
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kMulRk: {
            NeedBytes(r, 12);  // at least one number
            const std::size_t count = (r.data.size() - 6) / 6;
            if ((r.data.size() - 6) % 6 != 0)
                Damaged(r, "has a broken list of numbers");
            const std::uint16_t row = GetU16(r.data, 0);
            const std::uint16_t col = GetU16(r.data, 2);
            for (std::size_t k = 0; k < count; ++k) {
                Cell c = NumberCell(GetU16(r.data, 4 + 6 * k), DecodeRk(GetU32(r.data, 6 + 6 * k)));
                Put(row, static_cast<std::uint32_t>(col + k), c);
            }
            break;
        }
        case rec::kBlank: {
            NeedBytes(r, 6);
            Cell c;
            c.style = GetU16(r.data, 4);
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kMulBlank: {
            NeedBytes(r, 8);  // at least one blank
            if (r.data.size() % 2 != 0)
                Damaged(r, "has a broken list of blanks");
            const std::size_t count = (r.data.size() - 6) / 2;
            const std::uint16_t row = GetU16(r.data, 0);
            const std::uint16_t col = GetU16(r.data, 2);
            for (std::size_t k = 0; k < count; ++k) {
                Cell c;
                c.style = GetU16(r.data, 4 + 2 * k);
                Put(row, static_cast<std::uint32_t>(col + k), c);
            }
            break;
        }
        case rec::kBoolErr: {
            NeedBytes(r, 8);
            Cell c;
            c.style = GetU16(r.data, 4);
            const bool isError = GetU8(r.data, 7) != 0;
            c.type = isError ? CellType::Error : CellType::Boolean;
            c.payload = isError ? GetU8(r.data, 6) : (GetU8(r.data, 6) != 0 ? 1 : 0);
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kLabelSst: {
            NeedBytes(r, 10);
            const std::uint32_t isst = GetU32(r.data, 6);
            if (!context_.hasSst || isst >= context_.sstCount) {
                Damaged(r, "refers to a shared string that does not exist");
            }
            Cell c;
            c.style = GetU16(r.data, 4);
            c.type = CellType::Text;
            c.payload = isst;
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kLabel:
        case rec::kRString: {
            NeedBytes(r, 8);
            Cell c;
            c.style = GetU16(r.data, 4);
            c.type = CellType::Text;
            c.payload = workbook_.strings().Append(
                context_.text.StringAt(r, 6, true, ContinuesIn(following)));
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kFormula:
        case rec::kFormulaBiff3:
        case rec::kFormulaBiff4: {
            // The older forms may lack the chain field: the cached value is all that is
            // read.
            NeedBytes(r, r.id == rec::kFormula ? 20 : 16);
            const std::uint16_t row = GetU16(r.data, 0);
            const std::uint16_t col = GetU16(r.data, 2);
            Cell c;
            c.style = GetU16(r.data, 4);
            c.formula = sawFormula_ = true;
            pendingString_.reset();
            if (GetU16(r.data, 12) == 0xFFFF) {
                const std::uint8_t kind = GetU8(r.data, 6);
                switch (kind) {
                    case 0:  // text, in the STRING record that follows
                        c.type = CellType::Text;
                        c.payload = EmptyTextIndex();
                        pendingString_ = {{row, col}};
                        break;
                    case 1:
                        c.type = CellType::Boolean;
                        c.payload = GetU8(r.data, 8) != 0 ? 1 : 0;
                        break;
                    case 2:
                        c.type = CellType::Error;
                        c.payload = GetU8(r.data, 8);
                        break;
                    case 3:
                        c.type = CellType::Text;
                        c.payload = EmptyTextIndex();
                        break;
                    default:
                        c.type = CellType::Empty;
                        break;
                }
            } else {
                c.type = CellType::Number;
                c.number = GetF64(r.data, 6);
            }
            Put(row, col, c);
            break;
        }
        case rec::kString:
        case rec::kStringBiff2: {
            if (!pendingString_)
                break;
            const auto [row, col] = *pendingString_;
            pendingString_.reset();
            std::u16string text = r.id == rec::kStringBiff2
                                      ? context_.text.ByteStringAt(r, 0, false)
                                      : context_.text.StringAt(r, 0, true, ContinuesIn(following));
            if (InBounds(row, col)) {
                if (const Cell* old = ws_.Find(row + 1, col + 1)) {
                    Cell c = *old;
                    c.payload = workbook_.strings().Append(std::move(text));
                    ws_.Load(row + 1, col + 1, c);
                }
            }
            break;
        }
        case rec::kBlankBiff2: {
            NeedBytes(r, 7);
            Cell c;
            c.style = Biff2Style(r);
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kIntegerBiff2: {
            NeedBytes(r, 9);
            Cell c = NumberCell(Biff2Style(r), GetU16(r.data, 7));
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kNumberBiff2: {
            NeedBytes(r, 15);
            Cell c = NumberCell(Biff2Style(r), GetF64(r.data, 7));
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kLabelBiff2: {
            NeedBytes(r, 8);
            Cell c;
            c.style = Biff2Style(r);
            c.type = CellType::Text;
            c.payload = workbook_.strings().Append(context_.text.ByteStringAt(r, 7, false));
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        case rec::kBoolErrBiff2: {
            NeedBytes(r, 9);
            Cell c;
            c.style = Biff2Style(r);
            const bool isError = GetU8(r.data, 8) != 0;
            c.type = isError ? CellType::Error : CellType::Boolean;
            c.payload = isError ? GetU8(r.data, 7) : (GetU8(r.data, 7) != 0 ? 1 : 0);
            Put(GetU16(r.data, 0), GetU16(r.data, 2), c);
            break;
        }
        default:
            // A cell record missing above would leave its cell empty without a word.
            if (IsCellRecord(r.id))
                Damaged(r, "holds a cell of a kind this reader does not read");
            break;  // formula definitions (SHRFMLA, ARRAY, TABLE): cells hold results
    }
}

}  // namespace spreadsheet::xls
