# Delimited text (CSV, TSV, and the tab-separated "xls" files many systems export), read as one
# worksheet of texts.
excelmerge_add_library(excelmerge_text
  DEPS excelmerge_readonly
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFormat.cpp
)
