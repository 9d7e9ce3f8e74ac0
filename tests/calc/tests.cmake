# Formula calculation: the function table, when formulas are calculated, what cannot be, the
# saved results, and files other programs wrote.
excelmerge_add_gtest(calc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FunctionTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalculationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorConstantsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XlsTokensTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XlsResultsTest.cpp
  LIBS excelmerge_calc excelmerge_xlsx excelmerge_xls excelmerge_test_support
)

# The same through the whole engine, with files that openpyxl, XlsxWriter and LibreOffice wrote.
excelmerge_add_gtest(calc_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramFilesTest.cpp
  LIBS excelmerge_spreadsheet excelmerge_test_support
)
