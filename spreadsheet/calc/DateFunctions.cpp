#include <cmath>

#include "spreadsheet/calc/FunctionSupport.h"
#include "spreadsheet/core/CellValues.h"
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

bool DateOfSerial(double serial, bool date1904, int& year, int& month, int& day) {
    if (!date1904 && serial >= 60 && serial < 61) {
        year = 1900, month = 2, day = 29;  // the 1900 system's phantom day
        return true;
    }
    // Serial 0 of the 1904 system is 1904-01-01 itself.
    const auto ole = date1904 && serial >= 0 && serial < 1
                         ? std::optional<double>(1462)
                         : OleDateFromSerial(std::floor(serial), date1904);
    if (!ole)
        return false;
    if (*ole < 1 && !date1904) {
        year = 1900, month = 1, day = 0;  // serial 0 shows as 1900-01-00
        return true;
    }
    util::CivilFromDays(static_cast<long long>(*ole) + util::DaysFromCivil(1899, 12, 30), year,
                        month, day);
    return true;
}

}  // namespace spreadsheet::calc
