#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

// The calculation chain without the entries of overwritten formulas (`removed`: sheetId to
// cell addresses); nothing when none is left.
std::optional<std::string> SpliceCalcChain(
    const XmlPart& xml, const std::map<std::string, std::set<std::string>>& removed);

}  // namespace spreadsheet::xlsx
