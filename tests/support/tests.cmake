# Helpers shared by the tests: temporary folders, sample files, running third-party programs,
# an Env that fails chosen file operations and one that holds its files in memory.
excelmerge_add_library(excelmerge_test_support
  DEPS excelmerge_util Qt6::Core
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TestFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaultInjectionEnv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemoryEnv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileState.cpp
)
