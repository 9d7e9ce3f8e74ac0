# XML Spreadsheet 2003 documents, parsed by pugixml.
excelmerge_add_library(excelmerge_xmlss
  DEPS excelmerge_readonly
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/XmlSpreadsheetReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlSpreadsheetFormat.cpp
)
