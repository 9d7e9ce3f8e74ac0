# Fails when a text of the code has no finished translation: lupdate refreshes a copy of each
# .ts file from the code, and the copy must hold no unfinished message.
#   cmake -DLUPDATE=... -DSOURCE_DIR=... -DWORK_DIR=... -DTS_FILES="a.ts;b.ts" -DFOLDERS=app,util,...
#         -P CheckComplete.cmake
string(REPLACE "," ";" folders "${FOLDERS}")
foreach(ts ${TS_FILES})
  get_filename_component(name ${ts} NAME)
  set(copy ${WORK_DIR}/${name})
  file(COPY_FILE ${ts} ${copy})
  execute_process(
    COMMAND ${LUPDATE} -tr-function-alias translate+=Tr -locations none -no-obsolete
            -extensions cpp,h ${folders} -ts ${copy}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status
    OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}")
  endif()
  file(READ ${copy} content)
  string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"unfinished\"" missing
         "${content}")
  if(missing)
    string(REPLACE ";" "\n" missing "${missing}")
    message(FATAL_ERROR "${name} lacks translations (run the update_translations target and "
                        "translate):\n${missing}")
  endif()
endforeach()
