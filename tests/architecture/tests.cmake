# The layers of docs/architecture.md checked against every include of the code and the
# libraries the configure step wrote (build/architecture/targets.txt).
excelmerge_add_gtest(architecture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LayerRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayersTest.cpp)
# It links no library of the program, so it takes the root's include path itself.
target_include_directories(architecture_tests PRIVATE ${PROJECT_SOURCE_DIR})
