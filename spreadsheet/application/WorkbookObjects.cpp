#include "spreadsheet/application/WorkbookObjects.h"

#include "spreadsheet/application/ApplicationState.h"
#include "spreadsheet/application/RangeObject.h"
#include "spreadsheet/calc/Calculation.h"
#include "util/Env.h"
#include "util/PathText.h"
#include "util/SafeSave.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::objects {

using automation::Arg;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

namespace workbooksObjectMembers {
enum : automation::DispId { kOpen, kClose, kCount, kItem };
constexpr std::string_view kNames[] = {"Open", "Close", "Count", "Item"};
constexpr automation::DispatchClass kClass("Workbooks", kNames);
}  // namespace workbooksObjectMembers

const automation::DispatchClass* WorkbooksObject::dispatchClass() const {
    return &workbooksObjectMembers::kClass;
}

Variant WorkbooksObject::InvokeById(automation::DispId id, std::string_view member, InvokeKind kind,
                                    std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Workbooks";
    state_->CheckRunning();
    switch (id) {
        case workbooksObjectMembers::kOpen: {
            if (!automation::AllowsMethod(kind) || args.empty())
                ExpectMethod(kObject, member, kind, args, 1);
            // Further arguments (update links, read-only ...) change nothing here, but the fifth:
            // the password of an encrypted workbook, tried on this and later files.
            const Variant& path = args[0].value();
            if (path.type() != automation::VarType::String)
                throw AutomationError(
                    util::Tr("spreadsheet", "Workbooks.Open needs a file name, not %1")
                        .Arg(automation::DescribeVariant(path)));
            constexpr std::size_t kPasswordArgument = 4;
            if (args.size() > kPasswordArgument &&
                args[kPasswordArgument].value().type() == automation::VarType::String)
                state_->passwords().Remember(
                    util::Utf16ToUtf8(args[kPasswordArgument].value().text()));
            state_->Open(util::PathFromWide(path.text()));
            return Variant(std::make_shared<WorkbookObject>(state_, *state_->activeWorkbook()));
        }
        case workbooksObjectMembers::kClose: {
            ExpectMethod(kObject, member, kind, args, 0);
            state_->CloseAll();
            return {};
        }
        case workbooksObjectMembers::kCount: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(static_cast<std::int32_t>(state_->count()));
        }
        case workbooksObjectMembers::kItem: {
            ExpectGet(kObject, member, kind, args, 1);
            const std::int32_t number = automation::ArgToInt32(args[0], "workbook number");
            if (number < 1 || number > state_->count())
                throw AutomationError(
                    util::Tr("spreadsheet", "workbook %1 is not open: %2 workbook(s) are")
                        .Arg(number)
                        .Arg(state_->count()));
            return Variant(std::make_shared<WorkbookObject>(state_, state_->at(number - 1)));
        }
        default:
            break;
    }
    automation::ThrowUnknownMember(kObject, member);
}

namespace {

// A save's failure as the caller sees it: naming the workbook.
template <typename SaveStep>
void Saving(const Workbook& book, SaveStep step) {
    try {
        step();
    } catch (const AutomationError&) {
        throw;
    } catch (const std::exception& e) {
        throw AutomationError(
            util::Tr("spreadsheet", "cannot save \"%1\": %2").Arg(book.path()).Arg(e.what()));
    }
}

}  // namespace

namespace workbookObjectMembers {
enum : automation::DispId { kSave, kCheckSave, kWorkSheets, kClose, kFullName };
constexpr std::string_view kNames[] = {"save", "CheckSave", "WorkSheets", "Close", "FullName"};
constexpr automation::DispatchClass kClass("Workbook", kNames);
}  // namespace workbookObjectMembers

const automation::DispatchClass* WorkbookObject::dispatchClass() const {
    return &workbookObjectMembers::kClass;
}

Variant WorkbookObject::InvokeById(automation::DispId id, std::string_view member, InvokeKind kind,
                                   std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Workbook";
    state_->CheckRunning();
    switch (id) {
        case workbookObjectMembers::kSave: {
            ExpectMethod(kObject, member, kind, args, 0);
            const std::shared_ptr<Workbook> book = Lock(book_);
            Saving(*book, [&] {
                // The saved file holds fresh results for the formulas that depend on what was
                // written.
                calc::UpdateFormulas(*book);
                book->Save(state_->env());
            });
            return {};
        }
        // Refuses as save would before it writes anything, and writes nothing: a dry run's save.
        case workbookObjectMembers::kCheckSave: {
            ExpectMethod(kObject, member, kind, args, 0);
            const std::shared_ptr<Workbook> book = Lock(book_);
            Saving(*book, [&] {
                book->CheckFormatSaves();
                util::CheckMayReplace(state_->env(), book->path(), book->openedFile());
            });
            return {};
        }
        case workbookObjectMembers::kWorkSheets: {
            ExpectGet(kObject, member, kind, args, 1);
            const std::shared_ptr<Workbook> book = Lock(book_);
            return Variant(
                std::make_shared<WorksheetObject>(state_, book, SheetIndexArg(*book, args[0])));
        }
        case workbookObjectMembers::kClose: {
            // Closes without saving; a SaveChanges argument of true is not supported.
            if (!automation::AllowsMethod(kind) || args.size() > 1)
                ExpectMethod(kObject, member, kind, args, 0);
            if (!args.empty() && automation::ArgToInt32(args[0], "SaveChanges") != 0)
                throw AutomationError(
                    util::Tr("spreadsheet", "Workbook.Close cannot save; call save first"));
            state_->Close(*Lock(book_));
            return {};
        }
        case workbookObjectMembers::kFullName: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(util::PathToWide(Lock(book_)->path()));
        }
        default:
            break;
    }
    automation::ThrowUnknownMember(kObject, member);
}

namespace worksheetObjectMembers {
enum : automation::DispId { kCells, kActivate, kName, kRows };
constexpr std::string_view kNames[] = {"Cells", "Activate", "Name", "Rows"};
constexpr automation::DispatchClass kClass("Worksheet", kNames);
}  // namespace worksheetObjectMembers

const automation::DispatchClass* WorksheetObject::dispatchClass() const {
    return &worksheetObjectMembers::kClass;
}

Variant WorksheetObject::InvokeById(automation::DispId id, std::string_view member, InvokeKind kind,
                                    std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Worksheet";
    state_->CheckRunning();
    switch (id) {
        case worksheetObjectMembers::kCells: {
            if (!automation::AllowsGet(kind))
                ExpectGet(kObject, member, kind, args, 2);
            const std::shared_ptr<Workbook> book = Lock(book_);
            const CellRef cell = CellArgs(*book, args, "Worksheet.Cells");
            auto range = std::make_shared<RangeObject>(state_);
            range->Point(book, index_, cell);
            return Variant(std::shared_ptr<automation::DispatchObject>(std::move(range)));
        }
        case worksheetObjectMembers::kActivate: {
            ExpectMethod(kObject, member, kind, args, 0);
            state_->Activate(*Lock(book_), index_);
            return {};
        }
        case worksheetObjectMembers::kName: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(Lock(book_)->worksheet(index_).name());
        }
        case worksheetObjectMembers::kRows: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(std::make_shared<RowsObject>(state_, book_));
        }
        default:
            break;
    }
    automation::ThrowUnknownMember(kObject, member);
}

namespace rowsObjectMembers {
enum : automation::DispId { kCount };
constexpr std::string_view kNames[] = {"Count"};
constexpr automation::DispatchClass kClass("Rows", kNames);
}  // namespace rowsObjectMembers

const automation::DispatchClass* RowsObject::dispatchClass() const {
    return &rowsObjectMembers::kClass;
}

Variant RowsObject::InvokeById(automation::DispId id, std::string_view member, InvokeKind kind,
                               std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Rows";
    state_->CheckRunning();
    switch (id) {
        case rowsObjectMembers::kCount: {
            ExpectGet(kObject, member, kind, args, 0);
            return Variant(static_cast<std::int32_t>(Lock(book_)->codec().limits().rows));
        }
        default:
            break;
    }
    automation::ThrowUnknownMember(kObject, member);
}

}  // namespace spreadsheet::objects
