excelmerge_add_gtest(util_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WriteFileAtomicallyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeSaveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OfficeLockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtfTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DecimalTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PathTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OleDateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrTest.cpp
  LIBS excelmerge_util excelmerge_test_support)
