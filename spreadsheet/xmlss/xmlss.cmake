# XML Spreadsheet 2003 documents, parsed by pugixml.
add_library(excelmerge_xmlss STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XmlSpreadsheetReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlSpreadsheetFormat.cpp
)
target_include_directories(excelmerge_xmlss PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(excelmerge_xmlss PUBLIC excelmerge_readonly)
