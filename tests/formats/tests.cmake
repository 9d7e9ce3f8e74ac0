# The formats read but not saved: delimited text, web pages (single-file ones too), XML Spreadsheet
# 2003, OpenDocument, binary workbooks (.xlsb), Excel 2.x-4.0 files.
excelmerge_add_gtest(formats_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HtmlFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MhtmlFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlSpreadsheetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OdsFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XlsbFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OldBiffFormatTest.cpp
  LIBS excelmerge_spreadsheet)

excelmerge_add_gtest(formats_batch_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatsBatchTest.cpp
  LIBS excelmerge_batch excelmerge_bench_corpus excelmerge_xlsx excelmerge_test_support)

excelmerge_add_gtest(formats_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OtherProgramsTest.cpp
  LIBS excelmerge_spreadsheet excelmerge_test_support)
