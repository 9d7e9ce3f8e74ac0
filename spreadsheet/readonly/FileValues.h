#pragma once

#include <optional>
#include <string_view>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet::readonly {

// Values as XML spreadsheet files write them, whatever the system's language.

// A number in C notation ("1234.5", "-1E+15"), surrounding spaces allowed; nothing for anything
// else, infinities and NaN included.
std::optional<double> ParseNumber(std::string_view text);

// The serial, in the workbook's date system, of an ISO 8601 date or date and time
// ("2024-01-05", "2024-01-05T13:45:30.250"; a time zone is ignored). Nothing when the text is
// no such date or the date system has no serial for it (before 1900).
std::optional<double> SerialFromIsoDateTime(std::string_view text, bool date1904);

// The days of an ISO 8601 duration as OpenDocument writes a time ("PT13H45M30S", "PT36H",
// "-PT0H30M", "P1DT2H"): a time of day is the fraction of a day. Nothing when malformed.
std::optional<double> DaysFromIsoDuration(std::string_view text);

// The cell error a spreadsheet shows as this text ("#DIV/0!", "#N/A", ...), or nothing.
std::optional<CellError> CellErrorFromName(std::string_view name);

}  // namespace spreadsheet::readonly
