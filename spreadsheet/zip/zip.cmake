# The zip container of .xlsx and .ods packages: read through libzip, parts deflated with zlib as
# their text comes, and a new archive that copies every untouched entry as its original bytes.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

excelmerge_add_library(excelmerge_zip
  DEPS excelmerge_util
  PRIVATE_DEPS PkgConfig::LIBZIP PkgConfig::ZLIB
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ZipPackage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartDeflater.cpp
)
