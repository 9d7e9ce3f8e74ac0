# The formats the engine opens, as the open-file dialog and the folder search name them.
# Header-only, so the programs take the list without linking any part of the engine for it.
excelmerge_add_library(excelmerge_workbook_formats INTERFACE
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WorkbookFormats.h
)

# The automation objects registered as "Excel.Application", and opening a workbook file by its
# content. The one library the rest of the program links for the whole engine, every file
# format included.
excelmerge_add_library(excelmerge_spreadsheet
  DEPS excelmerge_spreadsheet_core excelmerge_calc excelmerge_xls excelmerge_xlsx excelmerge_text
       excelmerge_html excelmerge_xmlss excelmerge_ods excelmerge_xlsb excelmerge_biff4
       excelmerge_encrypted_xlsx excelmerge_zip
       excelmerge_automation excelmerge_util
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkbookObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RangeObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkbookFile.cpp
)
