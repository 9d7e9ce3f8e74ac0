# The .xls format: BIFF8 and BIFF5/7 workbook streams read into the model, and BIFF8 saved
# back without losing what the session did not change.
excelmerge_add_library(excelmerge_xls
  DEPS excelmerge_spreadsheet_core excelmerge_cfb excelmerge_crypto excelmerge_util
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BiffRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BiffText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetCells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsSheetRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsFormulas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsFormulaTokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SstWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedFormulas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormulaResults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsFormat.cpp
)
