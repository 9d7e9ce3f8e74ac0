# The OLE2 compound-file container that .xls workbooks live in.
excelmerge_add_library(excelmerge_cfb
  DEPS excelmerge_util
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CompoundFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundFileReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundFileWriter.cpp
)
