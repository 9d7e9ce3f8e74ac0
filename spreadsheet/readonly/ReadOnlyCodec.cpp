#include "spreadsheet/readonly/ReadOnlyCodec.h"

#include <string>

#include "spreadsheet/model/Workbook.h"
#include "util/Tr.h"

namespace spreadsheet::readonly {

NumberKind ReadOnlyCodec::NumberKindOf(std::uint32_t style) const {
    switch (style) {
        case kDateStyle:
            return NumberKind::Date;
        case kCurrencyStyle:
            return NumberKind::Currency;
        default:
            return NumberKind::Plain;
    }
}

void ReadOnlyCodec::Save(const Workbook&, util::Env&) {
    throw SpreadsheetError(
        util::Tr("spreadsheet",
                 "%1 cannot be saved as the merge target: use an .xls or .xlsx target")
            .Arg(util::Tr("spreadsheet", kind_.described)));
}

}  // namespace spreadsheet::readonly
