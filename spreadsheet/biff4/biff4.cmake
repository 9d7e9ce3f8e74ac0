# Excel 2.x, 3.0 and 4.0 files (BIFF2, BIFF3, BIFF4; one stream, no compound file), read but
# not saved, through the BIFF5/8 side's record and code page helpers.
excelmerge_add_library(excelmerge_biff4
  DEPS excelmerge_readonly
  PRIVATE_DEPS excelmerge_xls
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OldBiffFormat.cpp
)
