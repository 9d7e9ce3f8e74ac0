# bench_huge: a source of 10.5 million cells made and merged (not part of the test run).
add_executable(bench_huge ${CMAKE_CURRENT_LIST_DIR}/HugeSourceBench.cpp)
target_link_libraries(bench_huge PRIVATE excelmerge_merge excelmerge_spreadsheet)
