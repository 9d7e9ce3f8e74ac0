#include "spreadsheet/application/ApplicationState.h"

#include "spreadsheet/application/WorkbookFile.h"
#include "util/Env.h"
#include "util/Tr.h"
#include "util/Utf.h"

#include <cstdio>

namespace spreadsheet::objects {

using automation::AutomationError;

ApplicationState::ApplicationState(ApplicationOptions options)
    : options_(std::move(options)),
      env_(options_.env ? options_.env : &util::Env::Default()),
      textStorage_(options_.notation ? *options_.notation
                                     : util::ValueNotation::ForDefaultLocale()) {
    if (!options_.notice)
        options_.notice = [](const std::string& text) {
            std::fprintf(stderr, "%s\n", text.c_str());
            std::fflush(stderr);
        };
    if (!options_.passwords)
        options_.passwords = std::make_shared<crypto::PasswordKeeper>();
    if (!options_.load) {
        util::Env* env = env_;
        OpenForWriting writing{options_.lockWaitSeconds, options_.notice, nullptr};
        options_.load = [env, writing, passwords = options_.passwords](const std::string& path) {
            return OpenWorkbookFile(path, *env, writing, passwords.get());
        };
    }
}

void ApplicationState::Quit() {
    CloseAll();
    quit_ = true;
}

Workbook& ApplicationState::Open(const std::string& path) {
    std::unique_ptr<Workbook> loaded;
    try {
        loaded = options_.load(path);
    } catch (const AutomationError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw AutomationError(
            util::Tr("spreadsheet", "cannot open \"%1\": not enough memory").Arg(path));
    } catch (const std::exception& e) {
        throw AutomationError(
            util::Tr("spreadsheet", "cannot open the workbook: %1").Arg(e.what()));
    }
    if (!loaded)
        throw AutomationError(
            util::Tr("spreadsheet", "cannot open \"%1\": nothing was loaded").Arg(path));
    workbooks_.push_back({std::shared_ptr<Workbook>(std::move(loaded)), 0});
    active_ = count() - 1;
    return *workbooks_.back().book;
}

void ApplicationState::Close(const Workbook& book) {
    const int closing = Find(book);
    if (closing < 0)
        return;
    workbooks_.erase(workbooks_.begin() + closing);
    // Another open workbook becomes the active one: the one that was active, else the last.
    if (active_ == closing)
        active_ = count() - 1;
    else if (active_ > closing)
        --active_;
}

int ApplicationState::Find(const Workbook& book) const {
    for (int i = 0; i < count(); ++i)
        if (workbooks_[static_cast<std::size_t>(i)].book.get() == &book)
            return i;
    return -1;
}

void ApplicationState::Activate(const Workbook& book, int index) {
    const int open = Find(book);
    if (open < 0)
        throw AutomationError(
            util::Tr("spreadsheet", "the workbook of this worksheet has been closed"));
    CheckUsable(book.worksheet(index));
    workbooks_[static_cast<std::size_t>(open)].activeSheet = index;
    active_ = open;
}

void CheckUsable(const Worksheet& sheet) {
    if (!sheet.unavailableReason().empty())
        throw AutomationError(util::Tr("spreadsheet", "the worksheet \"%1\" cannot be used: %2")
                                  .Arg(util::Utf16ToUtf8(sheet.name()))
                                  .Arg(sheet.unavailableReason()));
}

std::shared_ptr<Workbook> Lock(const std::weak_ptr<Workbook>& book) {
    std::shared_ptr<Workbook> locked = book.lock();
    if (!locked)
        throw AutomationError(util::Tr("spreadsheet", "the workbook has been closed"));
    return locked;
}

int SheetIndexArg(const Workbook& book, const automation::Arg& arg) {
    const std::int32_t number = automation::ArgToInt32(arg, "worksheet number");
    if (number < 1 || number > book.worksheetCount())
        throw AutomationError(
            util::Tr("spreadsheet", "worksheet %1 does not exist: the workbook has %2 worksheet(s)")
                .Arg(number)
                .Arg(book.worksheetCount()));
    return number - 1;
}

CellRef CellArgs(const Workbook& book, std::span<const automation::Arg> args,
                 std::string_view member) {
    if (args.size() != 2)
        throw AutomationError(
            util::Tr("spreadsheet", "%1 takes a row and a column, not %2 argument(s)")
                .Arg(member)
                .Arg(args.size()));
    const CellRef cell{automation::ArgToInt32(args[0], "row"),
                       automation::ArgToInt32(args[1], "column")};
    const CellLimits limits = book.codec().limits();
    if (cell.row < 1 || cell.row > limits.rows)
        throw AutomationError(util::Tr("spreadsheet", "row %1 is outside the sheet's rows 1 to %2")
                                  .Arg(cell.row)
                                  .Arg(limits.rows));
    if (cell.column < 1 || cell.column > limits.columns)
        throw AutomationError(
            util::Tr("spreadsheet", "column %1 is outside the sheet's columns 1 to %2")
                .Arg(cell.column)
                .Arg(limits.columns));
    return cell;
}

namespace {

[[noreturn]] void RefuseKind(std::string_view object, std::string_view member,
                             automation::InvokeKind kind) {
    throw AutomationError(util::Tr("spreadsheet", "%1.%2 cannot be used as a %3")
                              .Arg(object)
                              .Arg(member)
                              .Arg(automation::InvokeKindName(kind)));
}

void ExpectCount(std::string_view object, std::string_view member,
                 std::span<const automation::Arg> args, std::size_t count) {
    if (args.size() != count)
        throw AutomationError(util::Tr("spreadsheet", "%1.%2 takes %3 argument(s), not %4")
                                  .Arg(object)
                                  .Arg(member)
                                  .Arg(count)
                                  .Arg(args.size()));
}

}  // namespace

void ExpectGet(std::string_view object, std::string_view member, automation::InvokeKind kind,
               std::span<const automation::Arg> args, std::size_t count) {
    if (!automation::AllowsGet(kind))
        RefuseKind(object, member, kind);
    ExpectCount(object, member, args, count);
}

void ExpectPut(std::string_view object, std::string_view member, automation::InvokeKind kind,
               std::span<const automation::Arg> args) {
    if (kind != automation::InvokeKind::PropertyPut)
        RefuseKind(object, member, kind);
    ExpectCount(object, member, args, 1);
}

void ExpectMethod(std::string_view object, std::string_view member, automation::InvokeKind kind,
                  std::span<const automation::Arg> args, std::size_t count) {
    if (!automation::AllowsMethod(kind))
        RefuseKind(object, member, kind);
    ExpectCount(object, member, args, count);
}

}  // namespace spreadsheet::objects
