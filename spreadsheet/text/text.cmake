# Delimited text (CSV, TSV, and the tab-separated "xls" files many systems export), read as one
# worksheet of texts.
add_library(excelmerge_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TextReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFormat.cpp
)
target_include_directories(excelmerge_text PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(excelmerge_text PUBLIC excelmerge_readonly)
