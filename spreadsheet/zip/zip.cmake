# The zip container of .xlsx and .ods packages: read through libzip (deflated entries inflated
# with ISA-L's igzip), parts deflated with igzip as their text comes, and a new archive that
# copies every untouched entry as its original bytes.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBISAL REQUIRED IMPORTED_TARGET libisal)

excelmerge_add_library(excelmerge_zip
  DEPS excelmerge_util
  PRIVATE_DEPS PkgConfig::LIBZIP PkgConfig::ZLIB PkgConfig::LIBISAL
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ZipPackage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartDeflater.cpp
)
