# What the readers of files this application opens but does not save share: their codec, which
# refuses to save, the limits and the workbook they fill, telling the files apart, decoding
# their text, and values as XML spreadsheet files write them.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

add_library(excelmerge_readonly STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ReadOnlyCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkbookBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextDecoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSniffing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlFile.cpp
)
target_include_directories(excelmerge_readonly PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(excelmerge_readonly
  PUBLIC excelmerge_spreadsheet_core excelmerge_util Qt6::Core PkgConfig::PUGIXML)
