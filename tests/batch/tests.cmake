excelmerge_add_gtest(batch_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BatchCommandTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DryRunReportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgressLineTest.cpp
  LIBS excelmerge_batch excelmerge_fake_spreadsheet)

excelmerge_add_gtest(batch_e2e_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BatchEndToEndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConcurrentRunsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DryRunRefusalsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PasswordFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeSaveBatchTest.cpp
  LIBS excelmerge_batch excelmerge_bench_corpus excelmerge_test_support)
# The concurrent runs and the kept targets are real runs of the command.
add_dependencies(batch_e2e_tests excelmerge-batch)

# The program itself, started under other languages, time zones and file-name encodings.
excelmerge_add_gtest(batch_environment_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchEnvironmentTest.cpp
  LIBS excelmerge_spreadsheet excelmerge_bench_corpus excelmerge_test_support)
target_compile_definitions(batch_environment_tests PRIVATE
  EXCELMERGE_BATCH_PROGRAM="$<TARGET_FILE:excelmerge-batch>")
add_dependencies(batch_environment_tests excelmerge-batch)
