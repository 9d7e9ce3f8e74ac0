#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "automation/Dispatch.h"
#include "spreadsheet/application/ApplicationState.h"

namespace spreadsheet::objects {

// The automation objects. Each is created for the call that asks for it.
class WorkbooksObject final : public automation::DispatchObject {
  public:
    explicit WorkbooksObject(StatePtr state) : state_(std::move(state)) {}
    const automation::DispatchClass* dispatchClass() const override;
    automation::Variant InvokeById(automation::DispId id, std::string_view member,
                                   automation::InvokeKind kind,
                                   std::span<const automation::Arg> args) override;

  private:
    StatePtr state_;
};

class WorkbookObject final : public automation::DispatchObject {
  public:
    WorkbookObject(StatePtr state, std::weak_ptr<Workbook> book)
        : state_(std::move(state)), book_(std::move(book)) {}
    const automation::DispatchClass* dispatchClass() const override;
    automation::Variant InvokeById(automation::DispId id, std::string_view member,
                                   automation::InvokeKind kind,
                                   std::span<const automation::Arg> args) override;

  private:
    StatePtr state_;
    std::weak_ptr<Workbook> book_;
};

class WorksheetObject final : public automation::DispatchObject {
  public:
    WorksheetObject(StatePtr state, std::weak_ptr<Workbook> book, int index)
        : state_(std::move(state)), book_(std::move(book)), index_(index) {}
    const automation::DispatchClass* dispatchClass() const override;
    automation::Variant InvokeById(automation::DispId id, std::string_view member,
                                   automation::InvokeKind kind,
                                   std::span<const automation::Arg> args) override;

  private:
    StatePtr state_;
    std::weak_ptr<Workbook> book_;
    int index_;
};

// The rows of a worksheet, for their count: the sheet's last row in its workbook's format.
class RowsObject final : public automation::DispatchObject {
  public:
    RowsObject(StatePtr state, std::weak_ptr<Workbook> book)
        : state_(std::move(state)), book_(std::move(book)) {}
    const automation::DispatchClass* dispatchClass() const override;
    automation::Variant InvokeById(automation::DispId id, std::string_view member,
                                   automation::InvokeKind kind,
                                   std::span<const automation::Arg> args) override;

  private:
    StatePtr state_;
    std::weak_ptr<Workbook> book_;
};

}  // namespace spreadsheet::objects
