# Makes workbooks for benchmarks and end-to-end tests: a blank BIFF8 workbook written from
# records, filled through the embedded spreadsheet application itself.
excelmerge_add_library(excelmerge_bench_corpus
  DEPS excelmerge_spreadsheet
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/corpus/BlankWorkbook.cpp
)
