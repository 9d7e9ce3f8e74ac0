#include "spreadsheet/application/RangeObject.h"

#include <cmath>

#include "spreadsheet/application/ApplicationState.h"
#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/core/CellValues.h"
#include "util/SafeSave.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::objects {

using automation::Arg;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
using automation::VarType;

namespace {

constexpr std::string_view kObject = "Range";

// A value to be put into a cell, whatever kind of variant it came as.
struct NewValue {
    CellType type = CellType::Empty;
    double number = 0;
    std::uint32_t payload = 0;
    bool isDate = false;
    DateTimeKind dateTime = DateTimeKind::Date;
};

DateTimeKind DateTimeKindOf(double serial) {
    const double whole = std::floor(serial);
    if (whole == 0)
        return DateTimeKind::Time;
    return serial == whole ? DateTimeKind::Date : DateTimeKind::DateTime;
}

NewValue ReadNewValue(const ApplicationState& state, const Workbook& book, const Variant& value) {
    NewValue out;
    switch (value.type()) {
        case VarType::Empty:
        case VarType::Null:
            return out;
        case VarType::String: {
            const StoredText stored = state.textStorage().Classify(value.text(), book.date1904());
            switch (stored.kind) {
                case StoredKind::Empty:
                    return out;
                case StoredKind::Number:
                    out.type = CellType::Number;
                    out.number = stored.number;
                    return out;
                case StoredKind::Date:
                    out.type = CellType::Number;
                    out.number = stored.number;
                    out.isDate = true;
                    out.dateTime = stored.dateTime;
                    return out;
                case StoredKind::Text:
                    // Refused here, at the cell, so that what was written before still saves.
                    if (value.text().size() > kMaxCellTextLength)
                        throw AutomationError(
                            util::Tr("spreadsheet",
                                     "a text of %1 characters is longer than a cell holds (%2)")
                                .Arg(value.text().size())
                                .Arg(kMaxCellTextLength));
                    out.type = CellType::Text;  // interned only when written
                    return out;
            }
            return out;
        }
        case VarType::I1:
        case VarType::I2:
        case VarType::I4:
        case VarType::I8:
            out.type = CellType::Number;
            out.number = static_cast<double>(value.signedValue());
            return out;
        case VarType::UI1:
        case VarType::UI2:
        case VarType::UI4:
        case VarType::UI8:
            out.type = CellType::Number;
            out.number = static_cast<double>(value.unsignedValue());
            return out;
        case VarType::R4:
        case VarType::R8:
            out.type = CellType::Number;
            out.number = value.type() == VarType::R4 ? value.singleValue() : value.doubleValue();
            if (!std::isfinite(out.number))
                throw AutomationError(
                    util::Tr("spreadsheet", "a cell cannot hold a number that is not finite"));
            return out;
        case VarType::Currency:
            out.type = CellType::Number;
            out.number = static_cast<double>(value.currencyScaled()) / 10000.0;
            return out;
        case VarType::Date: {
            const auto serial = SerialFromOleDate(value.doubleValue(), book.date1904());
            if (!serial)
                throw AutomationError(
                    util::Tr("spreadsheet", "the workbook's date system has no day for %1")
                        .Arg(automation::DescribeVariant(value)));
            out.type = CellType::Number;
            out.number = *serial;
            out.isDate = true;
            out.dateTime = DateTimeKindOf(value.doubleValue());
            return out;
        }
        case VarType::Bool:
            out.type = CellType::Boolean;
            out.payload = value.boolValue() ? 1 : 0;
            return out;
        case VarType::Error:
            if (const auto error = CellErrorFromCode(value.errorCode())) {
                out.type = CellType::Error;
                out.payload = static_cast<std::uint32_t>(*error);
                return out;
            }
            break;
        case VarType::Object:
            break;
    }
    throw AutomationError(
        util::Tr("spreadsheet", "a cell cannot hold %1").Arg(automation::DescribeVariant(value)));
}

// A put that passed every check: the cell there was and the style a new one takes.
struct CheckedPut {
    const Cell* old = nullptr;
    std::uint32_t newStyle = 0;
    NewValue value;
};

// Everything that refuses a put of `value` into `cell`, and what the put would store. Both a
// put and a dry run's check go through here, so both refuse alike.
CheckedPut CheckPut(const ApplicationState& state, const Workbook& book, const Worksheet& sheet,
                    CellRef cell, const Variant& value) {
    if (const util::OpenedFile* opened = book.openedFile(); opened && opened->heldElsewhere)
        throw AutomationError(opened->readOnlyReason);
    const WorkbookCodec& codec = book.codec();
    CheckedPut put;
    put.old = sheet.Find(cell.row, cell.column);
    put.newStyle = put.old ? 0 : codec.StyleForNewCell(sheet, cell.row, cell.column);
    // A protected sheet takes values only in the cells its author unlocked; an absent cell is
    // as locked as the row or column style it would take.
    if (sheet.protectedContents() && codec.IsLockedStyle(put.old ? put.old->style : put.newStyle))
        throw AutomationError(
            util::Tr("spreadsheet",
                     "the cell is locked and the worksheet \"%1\" is protected: unprotect the "
                     "sheet or unlock the cell")
                .Arg(util::Utf16ToUtf8(sheet.name())));
    put.value = ReadNewValue(state, book, value);
    return put;
}

}  // namespace

namespace rangeObjectMembers {
enum : automation::DispId { kValue, kCheckValue, kRow, kColumn };
constexpr std::string_view kNames[] = {"Value", "CheckValue", "Row", "Column"};
constexpr automation::DispatchClass kClass(kObject, kNames);
}  // namespace rangeObjectMembers

const automation::DispatchClass* RangeObject::dispatchClass() const {
    return &rangeObjectMembers::kClass;
}

Variant RangeObject::InvokeById(automation::DispId id, std::string_view member, InvokeKind kind,
                                std::span<const Arg> args) {
    state_->CheckRunning();
    switch (id) {
        case rangeObjectMembers::kValue: {
            Workbook* const book = &PointedBook();
            if (sheet_ >= book->worksheetCount())
                throw AutomationError(util::Tr("spreadsheet", "the worksheet is gone"));
            Worksheet& sheet = book->worksheet(sheet_);
            CheckUsable(sheet);
            if (kind == InvokeKind::PropertyPut) {
                ExpectPut(kObject, member, kind, args);
                PutValue(*book, sheet, args[0].value());
                return {};
            }
            ExpectGet(kObject, member, kind, args, 0);
            const Cell* cell = sheet.Find(cell_.row, cell_.column);
            // A formula gives what the application calculates: results that the opening or the
            // values written since ask for are brought up to date first.
            if (cell && cell->formula && book->formulas()) {
                try {
                    calc::UpdateFormulas(*book);
                } catch (const SpreadsheetError& e) {
                    throw AutomationError(e.what());
                }
                if (const std::string* failure =
                        calc::FailureAt(*book, sheet_, CellRef{cell_.row, cell_.column}))
                    throw AutomationError(*failure);
                cell = sheet.Find(cell_.row, cell_.column);
            }
            return CellValue(*book, cell);
        }
        // Refuses as a put of the value would, and changes nothing: a dry run's write.
        case rangeObjectMembers::kCheckValue: {
            ExpectMethod(kObject, member, kind, args, 1);
            Workbook* const book = &PointedBook();
            if (sheet_ >= book->worksheetCount())
                throw AutomationError(util::Tr("spreadsheet", "the worksheet is gone"));
            Worksheet& sheet = book->worksheet(sheet_);
            CheckUsable(sheet);
            CheckPut(*state_, *book, sheet, cell_, args[0].value());
            return {};
        }
        case rangeObjectMembers::kRow: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(cell_.row);
        }
        case rangeObjectMembers::kColumn: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(cell_.column);
        }
        default:
            break;
    }
    automation::ThrowUnknownMember(kObject, member);
}

void RangeObject::PutValue(Workbook& book, Worksheet& sheet, const Variant& value) {
    const CheckedPut put = CheckPut(*state_, book, sheet, cell_, value);
    const NewValue& next = put.value;
    // Clearing a cell that is not there leaves nothing to write.
    if (next.type == CellType::Empty && !put.old)
        return;
    WorkbookCodec& codec = book.codec();
    Cell& cell = sheet.Write(cell_.row, cell_.column, put.newStyle);
    cell.type = next.type;
    cell.number = next.type == CellType::Number ? next.number : 0;
    cell.payload = next.type == CellType::Text ? book.strings().Intern(value.text()) : next.payload;
    cell.formula = false;
    cell.recalculated = false;
    if (book.formulas())  // a workbook without formulas has nothing to recalculate
        calc::NoteWritten(book, sheet_, CellRef{cell_.row, cell_.column});
    // A date in a General cell would show as a bare number: give it a date format.
    if (next.isDate && codec.IsGeneralStyle(cell.style))
        cell.style = codec.DateStyleFor(cell.style, next.dateTime);
}

}  // namespace spreadsheet::objects
