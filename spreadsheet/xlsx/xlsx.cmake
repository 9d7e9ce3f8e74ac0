# Office Open XML workbooks (.xlsx, .xlsm): the zip container through libzip, the markup
# through pugixml, saved parts deflated with zlib, read into the workbook model and saved back without loss.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

excelmerge_add_library(excelmerge_xlsx
  DEPS excelmerge_spreadsheet_core
  PRIVATE_DEPS PkgConfig::LIBZIP PkgConfig::PUGIXML PkgConfig::ZLIB
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CellAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormulaShift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipPackage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartDeflater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetDataReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlPieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartPieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamedSheetRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamedSharedStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsxReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedStringsPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StylesPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalcChainPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentTypesPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RelationshipsPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetSplicer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsxWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsxCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlsxFormat.cpp
)
