#include <algorithm>
#include <cmath>

#include "spreadsheet/calc/FunctionSupport.h"
#include "spreadsheet/core/CellValues.h"
#include "spreadsheet/core/FormatCode.h"
#include "util/OleDate.h"

namespace spreadsheet::calc::functions {

Value DateFunction(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    const bool date1904 = e.cells().date1904();
    if (f == "TODAY" || f == "NOW") {
        Expect(call, 0, 0);
        const double now = e.cells().Now();
        const auto serial = SerialFromOleDate(f == "TODAY" ? std::floor(now) : now, date1904);
        return serial ? Value::Num(*serial) : Value::Err(CellError::Num);
    }
    if (f == "DATE") {
        Expect(call, 3, 3);
        double parts[3];
        for (int i = 0; i < 3; ++i) {
            const NumberArg n = NumberOf(e, *call.children[std::size_t(i)]);
            if (!n.number)
                return n.error;
            parts[i] = std::trunc(*n.number);
        }
        double year = parts[0];
        if (year < 1900 && !date1904)
            year += 1900;  // DATE(24,1,1) is 1924
        if (year < 1904 && date1904)
            year += 1900;
        if (year < 1900 || year > 9999)
            return Value::Err(CellError::Num);
        // Months and days past their range carry over, as in the application.
        const double monthIndex = (year * 12 + parts[1] - 1);
        const int y = static_cast<int>(std::floor(monthIndex / 12));
        const int m = static_cast<int>(monthIndex - double(y) * 12) + 1;
        const auto first = SerialOfDate(y, m, 1, date1904);
        if (!first)
            return Value::Err(CellError::Num);
        const double serial = *first + parts[2] - 1;
        return serial < 0 ? Value::Err(CellError::Num) : Value::Num(serial);
    }
    Expect(call, 1, 1);
    const NumberArg n = NumberOf(e, *call.children[0]);
    if (!n.number)
        return n.error;
    int year = 0, month = 0, day = 0;
    if (!DateOfSerial(*n.number, date1904, year, month, day))
        return Value::Err(CellError::Num);
    return Value::Num(f == "YEAR" ? year : f == "MONTH" ? month : day);
}

}  // namespace spreadsheet::calc::functions

namespace spreadsheet::calc {

std::optional<double> SerialOfDate(int year, int month, int day, bool date1904) {
    const long long days =
        util::DaysFromCivil(year, month, day) - util::DaysFromCivil(1899, 12, 30);
    return SerialFromOleDate(static_cast<double>(days), date1904);
}

}  // namespace spreadsheet::calc

namespace spreadsheet::calc::functions {

// WEEKDAY(serial, [type]): 1 (Sunday) to 7 by default, type 2 from Monday, 3 from Monday as 0,
// 11 to 17 from Monday to Sunday.
Value Weekday(Evaluator& e, const FormulaNode& call) {
    Expect(call, 1, 2);
    const NumberArg n = NumberOf(e, *call.children[0]);
    if (!n.number)
        return n.error;
    double type = 1;
    if (call.children.size() > 1) {
        const NumberArg t = NumberOf(e, *call.children[1]);
        if (!t.number)
            return t.error;
        type = std::trunc(*t.number);
    }
    if (*n.number < 0)
        return Value::Err(CellError::Num);
    // The 1900 system's serial 1 is a Sunday (its 29 February included), the 1904's 0 a Friday.
    const auto day = static_cast<long long>(std::floor(*n.number));
    const int sunday0 = static_cast<int>((day + (e.cells().date1904() ? 5 : 6)) % 7);
    int first = 0;  // the weekday counted as 1, Sunday 0
    if (type == 1 || type == 17)
        first = 0;
    else if (type == 2 || type == 11)
        first = 1;
    else if (type == 3)
        return Value::Num((sunday0 + 6) % 7);
    else if (type >= 12 && type <= 16)
        first = static_cast<int>(type) - 10;
    else
        return Value::Err(CellError::Num);
    return Value::Num((sunday0 - first + 7) % 7 + 1);
}

// EDATE(start, months): the same day that many months on (the month's last day where it is
// shorter); EOMONTH(start, months): the last day of that month.
Value MonthShift(Evaluator& e, const FormulaNode& call) {
    Expect(call, 2, 2);
    const NumberArg start = NumberOf(e, *call.children[0]);
    if (!start.number)
        return start.error;
    const NumberArg months = NumberOf(e, *call.children[1]);
    if (!months.number)
        return months.error;
    const bool date1904 = e.cells().date1904();
    int year = 0, month = 0, day = 0;
    if (*start.number < 0 || !DateOfSerial(*start.number, date1904, year, month, day))
        return Value::Err(CellError::Num);
    const double index = double(year) * 12 + (month - 1) + std::trunc(*months.number);
    const int y = static_cast<int>(std::floor(index / 12));
    const int m = static_cast<int>(index - double(y) * 12) + 1;
    if (y < 1900 || y > 9999)
        return Value::Err(CellError::Num);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    const auto serial = SerialOfDate(
        y, m, call.name == "EOMONTH" ? last : std::min(std::max(day, 1), last), date1904);
    return serial ? Value::Num(*serial) : Value::Err(CellError::Num);
}

}  // namespace spreadsheet::calc::functions
