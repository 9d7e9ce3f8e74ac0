#include "spreadsheet/biff4/OldBiffFormat.h"

#include <optional>
#include <vector>

#include <QtGlobal>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/BiffText.h"
#include "spreadsheet/xls/XlsReader.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::biff4 {
namespace {

using xls::GetF64;
using xls::GetU16;
using xls::GetU8;
using xls::Record;

constexpr readonly::FileKind kOldExcelFile = {
    "Excel 2.x-4.0 file (BIFF2-4)",
    QT_TRANSLATE_NOOP("spreadsheet", "an Excel 2.x, 3.0 or 4.0 file")};

// The records of BIFF2 to BIFF4 that this reader uses. The cell records of BIFF2 carry three
// attribute bytes where the later ones carry an XF index.
namespace rec {
constexpr std::uint16_t kBlank2 = 0x0001;
constexpr std::uint16_t kInteger2 = 0x0002;
constexpr std::uint16_t kNumber2 = 0x0003;
constexpr std::uint16_t kLabel2 = 0x0004;
constexpr std::uint16_t kBoolErr2 = 0x0005;
constexpr std::uint16_t kFormula2 = 0x0006;
constexpr std::uint16_t kString2 = 0x0007;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFormat2 = 0x001E;  // BIFF2 and BIFF3
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kXf2 = 0x0043;
constexpr std::uint16_t kBoundSheet = 0x0085;   // an Excel 4.0 workbook's sheet name
constexpr std::uint16_t kSheetHeader = 0x008F;  // before each sheet of an Excel 4.0 workbook
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula3 = 0x0206;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kXf3 = 0x0243;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormula4 = 0x0406;
constexpr std::uint16_t kFormat4 = 0x041E;
constexpr std::uint16_t kXf4 = 0x0443;
constexpr std::uint16_t kBof2 = 0x0009;
constexpr std::uint16_t kBof3 = 0x0209;
constexpr std::uint16_t kBof4 = 0x0409;
constexpr std::uint16_t kBof5 = 0x0809;  // an embedded substream of a later version
}  // namespace rec

// The data sizes a BOF record has, as the BIFF5/8 reader takes them too.
constexpr std::uint16_t kSmallestBofData = 4;
constexpr std::uint16_t kLargestBofData = 20;

// What a BOF record says its substream holds.
constexpr std::uint16_t kWorksheetSubstream = 0x0010;
constexpr std::uint16_t kChartSubstream = 0x0020;
constexpr std::uint16_t kMacroSubstream = 0x0040;
constexpr std::uint16_t kWorkbookGlobals = 0x0100;

// The highest format and XF a cell can name (an XF names its format in one byte, a cell its XF
// in two): records past them are passed over, so that a file of them costs no memory.
constexpr std::size_t kLastFormatIndex = 0xFF;
constexpr std::size_t kLastXfIndex = 0xFFFF;

// A formula's eight result bytes hold a number, unless their last two are 0xFFFF: then the
// first says what the result is and the third holds a boolean or error value.
constexpr std::uint16_t kSpecialResult = 0xFFFF;
enum class ResultKind : std::uint8_t { Text = 0, Boolean = 1, Error = 2, EmptyText = 3 };

bool IsBof(std::uint16_t id) {
    return id == rec::kBof2 || id == rec::kBof3 || id == rec::kBof4 || id == rec::kBof5;
}

// The number formats and XFs in force in a substream. These files number their formats by the
// order of their FORMAT records and spell out every one, the built-in ones too.
struct Formatting {
    std::vector<std::uint32_t> formatStyles;  // by format index
    std::vector<std::uint8_t> xfFormats;      // each XF's format index

    std::uint32_t StyleOfFormat(std::size_t format) const {
        return format < formatStyles.size() ? formatStyles[format] : readonly::kGeneralStyle;
    }
    std::uint32_t StyleOfXf(std::size_t xf) const {
        return xf < xfFormats.size() ? StyleOfFormat(xfFormats[xf]) : readonly::kGeneralStyle;
    }
};

class OldBiffReader {
  public:
    OldBiffReader(const std::string& path, std::string_view bytes)
        : builder_(path, kOldExcelFile), stream_(bytes) {}

    std::unique_ptr<Workbook> Run() {
        const Record first = RecordAt(0);
        const std::uint16_t type =
            first.data.size() >= 4 ? GetU16(first.data, 2) : kWorksheetSubstream;
        if (type == kWorkbookGlobals) {
            ReadWorkbook();
        } else if (type == kWorksheetSubstream) {
            // A worksheet file is one sheet, which the application names after the file.
            Formatting formatting;
            ReadSubstream(0, &builder_.AddSheet(readonly::SheetNameFromPath(builder_.path())),
                          formatting);
        } else if (type == kChartSubstream || type == kMacroSubstream) {
            builder_.Fail(
                util::Tr("oldxls", "is an Excel chart or macro sheet, which holds no worksheet")
                    .Str());
        } else {
            builder_.Fail(
                util::Tr("oldxls", "damaged file: its first record names no kind of sheet (%1)")
                    .Arg(xls::HexText(type))
                    .Str());
        }
        return builder_.Finish();
    }

  private:
    Record RecordAt(std::size_t at) const {
        try {
            return xls::ReadRecordAt(stream_, at);
        } catch (const SpreadsheetError& e) {
            builder_.Fail(e.what());
        }
    }

    void Need(const Record& r, std::size_t size) const {
        if (r.data.size() < size)
            builder_.Fail(util::Tr("oldxls", "damaged file: record %1 at offset %2 is too short")
                              .Arg(xls::HexText(r.id))
                              .Arg(r.offset)
                              .Str());
    }

    // 8-bit text with a length of `lengthSize` bytes at `at`, in the file's code page. A length
    // that runs past the record reads what is there, as other readers do.
    std::u16string ByteString(const Record& r, std::size_t at, std::size_t lengthSize) const {
        Need(r, at + lengthSize);
        const std::size_t length = lengthSize == 1 ? GetU8(r.data, at) : GetU16(r.data, at);
        return decoder_.Decode(r.data.substr(at + lengthSize, length));
    }

    // An Excel 4.0 workbook: its globals (sheet names, code page, date system), then each
    // sheet's substream. The sheets' formats are their own.
    void ReadWorkbook() {
        Formatting globals;
        std::size_t at = ReadSubstream(0, nullptr, globals);
        std::size_t sheetIndex = 0;
        std::optional<std::u16string> headerName;
        while (at < stream_.size()) {
            const Record r = RecordAt(at);
            if (r.id == rec::kSheetHeader && r.data.size() >= 5) {
                headerName = ByteString(r, 4, 1);
                at = r.end();
                continue;
            }
            if (!IsBof(r.id)) {
                at = r.end();
                continue;
            }
            std::u16string name =
                headerName ? *headerName
                : sheetIndex < sheetNames_.size()
                    ? sheetNames_[sheetIndex]
                    : u"Sheet" + util::Utf8ToUtf16(std::to_string(sheetIndex + 1));
            headerName.reset();
            ++sheetIndex;
            Formatting formatting = globals;
            const bool worksheet = r.data.size() >= 4 && GetU16(r.data, 2) == kWorksheetSubstream;
            at = ReadSubstream(at, worksheet ? &builder_.AddSheet(std::move(name)) : nullptr,
                               formatting);
        }
        if (builder_.workbook().worksheetCount() == 0)
            builder_.Fail(util::Tr("oldxls", "is an Excel 4.0 workbook without a worksheet").Str());
    }

    // Reads the substream whose BOF is at `at` up to its EOF (or the end of the file, where
    // other readers stop too); gives where it ends. Cells go into `sheet` when there is one.
    std::size_t ReadSubstream(std::size_t at, Worksheet* sheet, Formatting& formatting) {
        pendingText_.reset();
        int depth = 0;
        while (at < stream_.size()) {
            const Record r = RecordAt(at);
            at = r.end();
            if (IsBof(r.id)) {
                ++depth;
                continue;
            }
            if (r.id == rec::kEof) {
                if (--depth == 0)
                    break;
                continue;
            }
            // An embedded chart's records are no cells of the sheet.
            if (depth != 1)
                continue;
            ReadRecord(r, sheet, formatting);
        }
        return at;
    }

    void ReadRecord(const Record& r, Worksheet* sheet, Formatting& formatting) {
        switch (r.id) {
            case rec::kCodePage:
                Need(r, 2);
                decoder_ = xls::CodePageDecoder(GetU16(r.data, 0));
                return;
            case rec::kDateMode:
                Need(r, 2);
                builder_.workbook().setDate1904(GetU16(r.data, 0) == 1);
                return;
            case rec::kFormat2:
            case rec::kFormat4:
                if (formatting.formatStyles.size() > kLastFormatIndex)
                    return;  // no cell or XF can name it
                formatting.formatStyles.push_back(readonly::StyleOfKind(
                    ClassifyNumberFormat(ByteString(r, r.id == rec::kFormat4 ? 2 : 0, 1))));
                return;
            case rec::kXf2:
                if (formatting.xfFormats.size() > kLastXfIndex)
                    return;
                Need(r, 3);
                formatting.xfFormats.push_back(GetU8(r.data, 2) & 0x3F);
                return;
            case rec::kXf3:
            case rec::kXf4:
                if (formatting.xfFormats.size() > kLastXfIndex)
                    return;
                Need(r, 2);
                formatting.xfFormats.push_back(GetU8(r.data, 1));
                return;
            case rec::kBoundSheet:
                if (sheetNames_.size() < readonly::kMaxSheets)
                    sheetNames_.push_back(BoundSheetName(r));
                return;
            default:
                break;
        }
        if (sheet)
            ReadCell(r, *sheet, formatting);
    }

    // A sheet's name in the globals: only the name in an Excel 4.0 workbook, after the
    // stream position and flags in the later form that some writers use.
    std::u16string BoundSheetName(const Record& r) const {
        if (!r.data.empty() && 1u + GetU8(r.data, 0) == r.data.size())
            return ByteString(r, 0, 1);
        return ByteString(r, 6, 1);
    }

    void ReadCell(const Record& r, Worksheet& sheet, const Formatting& formatting) {
        // BIFF2 cells: the format index in the low six bits of the second attribute byte.
        const auto biff2Style = [&] { return formatting.StyleOfFormat(GetU8(r.data, 5) & 0x3F); };
        const auto xfStyle = [&] { return formatting.StyleOfXf(GetU16(r.data, 4)); };
        Cell cell;
        switch (r.id) {
            case rec::kInteger2:
                Need(r, 9);
                cell = NumberCell(GetU16(r.data, 7), biff2Style());
                break;
            case rec::kNumber2:
                Need(r, 15);
                cell = NumberCell(GetF64(r.data, 7), biff2Style());
                break;
            case rec::kNumber:
                Need(r, 14);
                cell = NumberCell(GetF64(r.data, 6), xfStyle());
                break;
            case rec::kRk:
                Need(r, 10);
                cell = NumberCell(xls::DecodeRk(xls::GetU32(r.data, 6)), xfStyle());
                break;
            case rec::kLabel2:
            case rec::kLabel:
            case rec::kRString: {
                Need(r, 8);
                std::u16string text =
                    r.id == rec::kLabel2 ? ByteString(r, 7, 1) : ByteString(r, 6, 2);
                // An empty label shows nothing, as a blank.
                if (text.empty()) {
                    pendingText_.reset();
                    return;
                }
                cell = TextCell(std::move(text));
                break;
            }
            case rec::kBoolErr2:
                Need(r, 9);
                cell = BoolErrCell(GetU8(r.data, 7), GetU8(r.data, 8) != 0);
                break;
            case rec::kBoolErr:
                Need(r, 8);
                cell = BoolErrCell(GetU8(r.data, 6), GetU8(r.data, 7) != 0);
                break;
            case rec::kFormula2:
                Need(r, 15);
                cell = FormulaCell(r, 7, biff2Style());
                break;
            case rec::kFormula3:
            case rec::kFormula4:
                Need(r, 14);
                cell = FormulaCell(r, 6, xfStyle());
                break;
            case rec::kString2:
            case rec::kString:
                if (pendingText_) {
                    const auto [row, column] = *pendingText_;
                    pendingText_.reset();
                    Cell text = TextCell(ByteString(r, 0, r.id == rec::kString2 ? 1 : 2));
                    text.formula = true;
                    builder_.Put(sheet, row, column, text);
                }
                return;
            case rec::kBlank2:
            case rec::kBlank:
            default:
                return;  // a formatted blank holds no value
        }
        const std::int32_t row = GetU16(r.data, 0) + 1;
        const std::int32_t column = GetU16(r.data, 2) + 1;
        if (r.id != rec::kFormula2 && r.id != rec::kFormula3 && r.id != rec::kFormula4)
            pendingText_.reset();
        else if (cell.type == CellType::Text)
            pendingText_ = {{row, column}};
        builder_.Put(sheet, row, column, cell);
    }

    static Cell NumberCell(double value, std::uint32_t style) {
        Cell cell;
        cell.type = CellType::Number;
        cell.number = value;
        cell.style = style;
        return cell;
    }

    Cell TextCell(std::u16string text) {
        Cell cell;
        cell.type = CellType::Text;
        cell.payload = text.empty() ? EmptyText() : builder_.AddText(std::move(text));
        return cell;
    }

    static Cell BoolErrCell(std::uint8_t value, bool isError) {
        Cell cell;
        cell.type = isError ? CellType::Error : CellType::Boolean;
        cell.payload = isError ? value : (value != 0 ? 1 : 0);
        return cell;
    }

    // A formula's stored result; a text result is empty until its STRING record follows.
    Cell FormulaCell(const Record& r, std::size_t result, std::uint32_t style) {
        Cell cell;
        if (GetU16(r.data, result + 6) != kSpecialResult) {
            cell = NumberCell(GetF64(r.data, result), style);
        } else {
            const std::uint8_t value = GetU8(r.data, result + 2);
            switch (static_cast<ResultKind>(GetU8(r.data, result))) {
                case ResultKind::Text:
                case ResultKind::EmptyText:
                    cell = TextCell(u"");
                    break;
                case ResultKind::Boolean:
                    cell = BoolErrCell(value, false);
                    break;
                case ResultKind::Error:
                    cell = BoolErrCell(value, true);
                    break;
                default:
                    break;  // no result the application shows
            }
        }
        cell.formula = true;
        return cell;
    }

    std::uint32_t EmptyText() {
        if (!emptyText_)
            emptyText_ = builder_.AddText(u"");
        return *emptyText_;
    }

    readonly::WorkbookBuilder builder_;
    std::string_view stream_;
    xls::CodePageDecoder decoder_{1252};
    std::vector<std::u16string> sheetNames_;
    std::optional<std::pair<std::int32_t, std::int32_t>> pendingText_;
    std::optional<std::uint32_t> emptyText_;
};

}  // namespace

bool IsOldBiffFile(std::string_view bytes) {
    if (bytes.size() < xls::kRecordHeaderSize)
        return false;
    const std::uint16_t id = GetU16(bytes, 0);
    const std::uint16_t length = GetU16(bytes, 2);
    // A BOF's data is a few bytes (4 in BIFF2, 6 in BIFF3 and BIFF4, more from some writers):
    // bytes that only begin like one are no such file.
    return (id == rec::kBof2 || id == rec::kBof3 || id == rec::kBof4) &&
           length >= kSmallestBofData && length <= kLargestBofData;
}

std::unique_ptr<Workbook> LoadOldBiff(const std::string& path, std::string_view bytes) {
    OldBiffReader reader(path, bytes);
    return reader.Run();
}

}  // namespace spreadsheet::biff4
