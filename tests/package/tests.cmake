# What the package ships for the desktop: its AppStream description passes appstreamcli, its
# menu entry desktop-file-validate (the whole package is checked by scripts/package-check.sh).
if(EXCELMERGE_GUI)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME appstream_metainfo_is_valid
    COMMAND ${APPSTREAMCLI} validate --no-net ${EXCELMERGE_METAINFO})
  set_tests_properties(appstream_metainfo_is_valid PROPERTIES LABELS package)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  add_test(NAME desktop_entry_is_valid
    COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_BINARY_DIR}/app/excelmerge.desktop)
  set_tests_properties(desktop_entry_is_valid PROPERTIES LABELS package)
endif()
