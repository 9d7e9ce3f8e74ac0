# bench_huge: sources of 10.5 and 16.8 million cells (.xlsx, .xls) made and merged (not part of the test run).
add_executable(bench_huge ${CMAKE_CURRENT_LIST_DIR}/HugeSourceBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HugeXls.cpp)
target_link_libraries(bench_huge PRIVATE excelmerge_merge excelmerge_spreadsheet)
