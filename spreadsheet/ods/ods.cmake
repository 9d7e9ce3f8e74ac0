# OpenDocument spreadsheets: .ods packages (the zip container through the .xlsx side's
# ZipPackage, with its limits) and flat .fods documents, parsed by pugixml.
add_library(excelmerge_ods STATIC
  ${CMAKE_CURRENT_LIST_DIR}/OdsReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OdsFormat.cpp
)
target_include_directories(excelmerge_ods PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(excelmerge_ods PUBLIC excelmerge_readonly PRIVATE excelmerge_xlsx)
