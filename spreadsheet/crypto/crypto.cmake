# Encrypted workbooks: the password-protected .xls workbook stream (XOR obfuscation, RC4, RC4
# CryptoAPI) and the encrypted Office Open XML package (standard and agile encryption), with
# their primitives from OpenSSL's libcrypto.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

excelmerge_add_library(excelmerge_crypto
  DEPS excelmerge_util
  PRIVATE_DEPS OpenSSL::Crypto PkgConfig::PUGIXML
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Passwords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XorObfuscation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BiffEncryption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageEncryption.cpp
)
