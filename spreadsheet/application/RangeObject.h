#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "automation/Dispatch.h"
#include "spreadsheet/application/ApplicationState.h"

namespace spreadsheet::objects {

// One cell. The Application keeps one spare Range that it points at each cell asked for while
// no caller holds it, so reading a cell allocates nothing.
class RangeObject final : public automation::DispatchObject {
  public:
    explicit RangeObject(StatePtr state) : state_(std::move(state)) {}
    void Point(const std::shared_ptr<Workbook>& book, int sheet, CellRef cell) {
        book_ = book;
        sheet_ = sheet;
        cell_ = cell;
    }
    automation::Variant Invoke(std::string_view member, automation::InvokeKind kind,
                               std::span<const automation::Arg> args) override;

  private:
    void PutValue(Workbook& book, Worksheet& sheet, const automation::Variant& value);

    StatePtr state_;
    std::weak_ptr<Workbook> book_;
    int sheet_ = 0;
    CellRef cell_;
};

}  // namespace spreadsheet::objects
