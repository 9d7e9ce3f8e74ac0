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
using automation::MemberNameEquals;
using automation::Variant;

Variant WorkbooksObject::Invoke(std::string_view member, InvokeKind kind,
                                std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Workbooks";
    state_->CheckRunning();
    if (MemberNameEquals(member, "Open")) {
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
            state_->passwords().Remember(util::Utf16ToUtf8(args[kPasswordArgument].value().text()));
        state_->Open(util::PathFromWide(path.text()));
        return Variant(std::make_shared<WorkbookObject>(state_, *state_->activeWorkbook()));
    }
    if (MemberNameEquals(member, "Close")) {
        ExpectMethod(kObject, member, kind, args, 0);
        state_->CloseAll();
        return {};
    }
    if (MemberNameEquals(member, "Count")) {
        ExpectGet(kObject, member, kind, args, 0);
        return Variant(static_cast<std::int32_t>(state_->count()));
    }
    if (MemberNameEquals(member, "Item")) {
        ExpectGet(kObject, member, kind, args, 1);
        const std::int32_t number = automation::ArgToInt32(args[0], "workbook number");
        if (number < 1 || number > state_->count())
            throw AutomationError(
                util::Tr("spreadsheet", "workbook %1 is not open: %2 workbook(s) are")
                    .Arg(number)
                    .Arg(state_->count()));
        return Variant(std::make_shared<WorkbookObject>(state_, state_->at(number - 1)));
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

Variant WorkbookObject::Invoke(std::string_view member, InvokeKind kind,
                               std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Workbook";
    state_->CheckRunning();
    if (MemberNameEquals(member, "save")) {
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
    if (MemberNameEquals(member, "CheckSave")) {
        ExpectMethod(kObject, member, kind, args, 0);
        const std::shared_ptr<Workbook> book = Lock(book_);
        Saving(*book, [&] {
            book->CheckFormatSaves();
            util::CheckMayReplace(state_->env(), book->path(), book->openedFile());
        });
        return {};
    }
    if (MemberNameEquals(member, "WorkSheets")) {
        ExpectGet(kObject, member, kind, args, 1);
        const std::shared_ptr<Workbook> book = Lock(book_);
        return Variant(
            std::make_shared<WorksheetObject>(state_, book, SheetIndexArg(*book, args[0])));
    }
    if (MemberNameEquals(member, "Close")) {
        // Closes without saving; a SaveChanges argument of true is not supported.
        if (!automation::AllowsMethod(kind) || args.size() > 1)
            ExpectMethod(kObject, member, kind, args, 0);
        if (!args.empty() && automation::ArgToInt32(args[0], "SaveChanges") != 0)
            throw AutomationError(
                util::Tr("spreadsheet", "Workbook.Close cannot save; call save first"));
        state_->Close(*Lock(book_));
        return {};
    }
    if (MemberNameEquals(member, "FullName")) {
        ExpectGet(kObject, member, kind, args, 0);
        return Variant(util::PathToWide(Lock(book_)->path()));
    }
    automation::ThrowUnknownMember(kObject, member);
}

Variant WorksheetObject::Invoke(std::string_view member, InvokeKind kind,
                                std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Worksheet";
    state_->CheckRunning();
    if (MemberNameEquals(member, "Cells")) {
        if (!automation::AllowsGet(kind))
            ExpectGet(kObject, member, kind, args, 2);
        const std::shared_ptr<Workbook> book = Lock(book_);
        const CellRef cell = CellArgs(*book, args, "Worksheet.Cells");
        auto range = std::make_shared<RangeObject>(state_);
        range->Point(book, index_, cell);
        return Variant(std::shared_ptr<automation::DispatchObject>(std::move(range)));
    }
    if (MemberNameEquals(member, "Activate")) {
        ExpectMethod(kObject, member, kind, args, 0);
        state_->Activate(*Lock(book_), index_);
        return {};
    }
    if (MemberNameEquals(member, "Name")) {
        ExpectGet(kObject, member, kind, args, 0);
        return Variant(Lock(book_)->worksheet(index_).name());
    }
    if (MemberNameEquals(member, "Rows")) {
        ExpectGet(kObject, member, kind, args, 0);
        return Variant(std::make_shared<RowsObject>(state_, book_));
    }
    automation::ThrowUnknownMember(kObject, member);
}

Variant RowsObject::Invoke(std::string_view member, InvokeKind kind, std::span<const Arg> args) {
    static constexpr std::string_view kObject = "Rows";
    state_->CheckRunning();
    if (MemberNameEquals(member, "Count")) {
        ExpectGet(kObject, member, kind, args, 0);
        return Variant(static_cast<std::int32_t>(Lock(book_)->codec().limits().rows));
    }
    automation::ThrowUnknownMember(kObject, member);
}

}  // namespace spreadsheet::objects
