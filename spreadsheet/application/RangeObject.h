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
        // Pointed again at a cell of the same workbook, it keeps its reference as it is.
        if (book_.owner_before(book) || book.owner_before(book_))
            book_ = book;
        pointed_ = book.get();
        sheet_ = sheet;
        cell_ = cell;
    }
    const automation::DispatchClass* dispatchClass() const override;
    automation::Variant InvokeById(automation::DispId id, std::string_view member,
                                   automation::InvokeKind kind,
                                   std::span<const automation::Arg> args) override;

  private:
    void PutValue(Workbook& book, Worksheet& sheet, const automation::Variant& value);
    // The workbook pointed at, or the refusal for a closed one. No call of a Range closes a
    // workbook, so a call need not hold a reference of its own.
    Workbook& PointedBook() const {
        if (book_.expired())
            Lock(book_);
        return *pointed_;
    }

    StatePtr state_;
    std::weak_ptr<Workbook> book_;
    Workbook* pointed_ = nullptr;  // book_'s workbook while it is open
    int sheet_ = 0;
    CellRef cell_;
};

}  // namespace spreadsheet::objects
