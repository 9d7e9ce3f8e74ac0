# The spreadsheet application's value rules: number formats, the values cells give, and how a
# written text is stored.
excelmerge_add_library(excelmerge_spreadsheet_core
  DEPS excelmerge_value excelmerge_util
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/NumberFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatCode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextStorage.cpp
)
