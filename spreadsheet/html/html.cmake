# Web pages saved as "xls": the cells of their tables, read by a small tokenizer of our own (see
# HtmlTokenizer.h for why not a full HTML parser); single-file web pages (MHTML) through the same.
excelmerge_add_library(excelmerge_html
  DEPS excelmerge_readonly
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HtmlTokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MimeDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MhtmlFormat.cpp
)
