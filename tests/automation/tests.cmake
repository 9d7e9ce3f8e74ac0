excelmerge_add_gtest(automation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AutomationTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/NumberTextTest.cpp
  LIBS excelmerge_automation)
