# OpenDocument spreadsheets: .ods packages (the zip container, zip/, with its limits) and flat
# .fods documents, parsed by pugixml.
excelmerge_add_library(excelmerge_ods
  DEPS excelmerge_readonly
  PRIVATE_DEPS excelmerge_zip
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OdsReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OdsFormat.cpp
)
