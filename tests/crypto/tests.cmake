# Encrypted workbooks: files POI and LibreOffice encrypted, opened as sources and saved as
# targets, what we save checked with msoffcrypto-tool, xlrd, openpyxl and LibreOffice; the
# ciphers' own rules and damaged encryption records.
excelmerge_add_gtest(crypto_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EncryptedFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EncryptionFormatTest.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/WorkbookFuzzing.cpp
  LIBS excelmerge_spreadsheet excelmerge_crypto excelmerge_cfb excelmerge_test_support)
