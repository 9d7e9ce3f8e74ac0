# Web pages saved as "xls": the cells of their tables, read by a small tokenizer of our own (see
# HtmlTokenizer.h for why not a full HTML parser).
add_library(excelmerge_html STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HtmlTokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlFormat.cpp
)
target_include_directories(excelmerge_html PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(excelmerge_html PUBLIC excelmerge_readonly)
