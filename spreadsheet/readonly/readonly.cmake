# What the readers of files this application opens but does not save share: their codec, which
# refuses to save, the limits and the workbook they fill, telling the files apart, decoding
# their text, and values as XML spreadsheet files write them.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

excelmerge_add_library(excelmerge_readonly
  DEPS excelmerge_spreadsheet_core excelmerge_util Qt6::Core PkgConfig::PUGIXML
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ReadOnlyCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkbookBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextDecoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSniffing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlFile.cpp
)
