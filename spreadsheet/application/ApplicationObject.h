#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "automation/Dispatch.h"
#include "spreadsheet/application/ApplicationState.h"
#include "spreadsheet/application/RangeObject.h"
#include "spreadsheet/application/SpreadsheetApplication.h"

namespace spreadsheet::objects {

// The root object, "Excel.Application" itself: one per instance, holding its state.
class ApplicationObject final : public automation::DispatchObject {
  public:
    explicit ApplicationObject(ApplicationOptions options);
    const automation::DispatchClass* dispatchClass() const override;
    automation::Variant InvokeById(automation::DispId id, std::string_view member,
                                   automation::InvokeKind kind,
                                   std::span<const automation::Arg> args) override;

  private:
    automation::Variant Cells(std::span<const automation::Arg> args);

    StatePtr state_;
    std::shared_ptr<RangeObject> spareRange_;
};

}  // namespace spreadsheet::objects
