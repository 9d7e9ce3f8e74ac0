#include "spreadsheet/application/ApplicationObject.h"

#include "spreadsheet/application/WorkbookObjects.h"
#include "util/Tr.h"

namespace spreadsheet::objects {

using automation::Arg;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

namespace {
constexpr std::string_view kObject = "Application";
}

ApplicationObject::ApplicationObject(ApplicationOptions options)
    : state_(std::make_shared<ApplicationState>(std::move(options))) {}

namespace applicationObjectMembers {
enum : automation::DispId { kCells, kWorkBooks, kWorkSheets, kActiveworkbook, kVisible, kQuit };
constexpr std::string_view kNames[] = {"Cells",          "WorkBooks", "WorkSheets",
                                       "activeworkbook", "Visible",   "Quit"};
constexpr automation::DispatchClass kClass(kObject, kNames);
}  // namespace applicationObjectMembers

const automation::DispatchClass* ApplicationObject::dispatchClass() const {
    return &applicationObjectMembers::kClass;
}

Variant ApplicationObject::InvokeById(automation::DispId id, std::string_view member,
                                      InvokeKind kind, std::span<const Arg> args) {
    state_->CheckRunning();
    // The merge asks for Cells at every cell: it comes first.
    switch (id) {
        case applicationObjectMembers::kCells: {
            if (!automation::AllowsGet(kind))
                throw AutomationError(util::Tr("spreadsheet", "%1.%2 cannot be used as a %3")
                                          .Arg(kObject)
                                          .Arg(member)
                                          .Arg(automation::InvokeKindName(kind)));
            return Cells(args);
        }
        case applicationObjectMembers::kWorkBooks: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(std::make_shared<WorkbooksObject>(state_));
        }
        case applicationObjectMembers::kWorkSheets: {
            ExpectGet(kObject, member, kind, args, 1);
            const std::shared_ptr<Workbook>* active = state_->activeWorkbook();
            if (!active)
                throw AutomationError(
                    util::Tr("spreadsheet", "no workbook is open, so it has no worksheets"));
            const int index = SheetIndexArg(**active, args[0]);
            return Variant(std::make_shared<WorksheetObject>(state_, *active, index));
        }
        case applicationObjectMembers::kActiveworkbook: {
            ExpectGet(kObject, member, kind, args, 0);
            const std::shared_ptr<Workbook>* active = state_->activeWorkbook();
            if (!active)
                throw AutomationError(
                    util::Tr("spreadsheet", "no workbook is open, so there is no active workbook"));
            return Variant(std::make_shared<WorkbookObject>(state_, *active));
        }
        case applicationObjectMembers::kVisible: {
            if (kind == InvokeKind::PropertyPut) {
                ExpectPut(kObject, member, kind, args);
                state_->visible = automation::ArgToInt32(args[0], "Visible") != 0;
                return {};
            }
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(state_->visible);
        }
        case applicationObjectMembers::kQuit: {
            ExpectMethod(kObject, member, kind, args, 0);
            spareRange_.reset();
            state_->Quit();
            return {};
        }
        default:
            break;
    }
    automation::ThrowUnknownMember(kObject, member);
}

Variant ApplicationObject::Cells(std::span<const Arg> args) {
    const std::shared_ptr<Workbook>* active = state_->activeWorkbook();
    if (!active)
        throw AutomationError(
            util::Tr("spreadsheet", "no workbook is open, so there is no active sheet"));
    const int sheet = state_->activeSheetIndex();
    if (sheet >= (*active)->worksheetCount())
        throw AutomationError(util::Tr("spreadsheet", "the active workbook has no worksheet"));
    const CellRef cell = CellArgs(**active, args, "Application.Cells");
    // Reuse the spare Range unless a caller still holds it.
    if (!spareRange_ || spareRange_.use_count() != 1)
        spareRange_ = std::make_shared<RangeObject>(state_);
    spareRange_->Point(*active, sheet, cell);
    return Variant(std::shared_ptr<automation::DispatchObject>(spareRange_));
}

std::shared_ptr<automation::DispatchObject> CreateApplication(ApplicationOptions options) {
    return std::make_shared<ApplicationObject>(std::move(options));
}

}  // namespace spreadsheet::objects

namespace spreadsheet {

std::shared_ptr<automation::DispatchObject> CreateSpreadsheetApplication(
    ApplicationOptions options) {
    return objects::CreateApplication(std::move(options));
}

void RegisterSpreadsheetApplication(automation::ClassRegistry& registry,
                                    ApplicationOptions options) {
    registry.Register(kSpreadsheetProgId,
                      [options] { return CreateSpreadsheetApplication(options); });
}

}  // namespace spreadsheet
