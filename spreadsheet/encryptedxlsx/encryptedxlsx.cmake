# The encrypted .xlsx (and .xlsb) workbook: its compound file, decrypted into the package's reader.
# Above both the ciphers and the package formats it joins.
excelmerge_add_library(excelmerge_encrypted_xlsx
  DEPS excelmerge_crypto excelmerge_xlsx excelmerge_xlsb excelmerge_cfb
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EncryptedXlsx.cpp
)
