# Excel binary workbooks (.xlsb): BIFF12 records in the parts of a zip package (the .xlsx
# side's ZipPackage and relationships), read but not saved.
excelmerge_add_library(excelmerge_xlsb
  DEPS excelmerge_readonly
  PRIVATE_DEPS excelmerge_zip excelmerge_xlsx excelmerge_xls
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Biff12Records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsbReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsbFormat.cpp
)
