# What the package ships for the desktop: its AppStream description passes appstreamcli.
if(EXCELMERGE_GUI)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME appstream_metainfo_is_valid
    COMMAND ${APPSTREAMCLI} validate --no-net ${EXCELMERGE_METAINFO})
endif()
