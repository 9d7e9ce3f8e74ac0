find_package(benchmark REQUIRED)

add_executable(bench_formats ${CMAKE_CURRENT_LIST_DIR}/FormatsBench.cpp)
target_link_libraries(bench_formats PRIVATE excelmerge_spreadsheet benchmark::benchmark)
