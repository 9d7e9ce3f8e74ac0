# The window's small shared routines: the message boxes, opening a document with the desktop and
# the folder prompt.
excelmerge_add_library(excelmerge_util_gui AUTOMOC
  DEPS excelmerge_util Qt6::Widgets
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShowInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectFolder.cpp
)
