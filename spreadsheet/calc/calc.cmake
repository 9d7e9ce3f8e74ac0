# Formula calculation: formulas parsed and their dependencies ordered by libixion, evaluated
# over the workbook model by the engine's own functions.
pkg_check_modules(IXION REQUIRED IMPORTED_TARGET libixion-0.17)
excelmerge_add_library(excelmerge_calc
  DEPS excelmerge_spreadsheet_core excelmerge_util
  PRIVATE_DEPS PkgConfig::IXION
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Calculation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorConstants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormulaTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Evaluator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MathFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConditionFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LookupFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogicFunctions.cpp
)
