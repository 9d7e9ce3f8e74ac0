# The folder search: no Qt Widgets (Qt Core only for Unicode letter case).
excelmerge_add_library(excelmerge_search
  DEPS excelmerge_util Qt6::Core
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FindFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeywordMatcher.cpp
)
