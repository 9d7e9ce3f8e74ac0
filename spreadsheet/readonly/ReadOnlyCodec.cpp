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

std::string ReadOnlyCodec::SaveRefusal(const Workbook&) const {
    return util::Tr("spreadsheet",
                    "%1 cannot be saved as the merge target: use an .xls or .xlsx target")
        .Arg(util::Tr("spreadsheet", kind_.described));
}

void ReadOnlyCodec::Save(const Workbook& workbook, util::Env&) {
    throw SpreadsheetError(SaveRefusal(workbook));
}

}  // namespace spreadsheet::readonly
