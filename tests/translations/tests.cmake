# Every text the code gives the user has its translation in every language we ship.
string(JOIN "," excelmerge_translated_folder_list ${EXCELMERGE_TRANSLATED_FOLDERS})
add_test(NAME TranslationsTest.EveryTextOfTheCodeIsTranslated
  COMMAND ${CMAKE_COMMAND} -DLUPDATE=$<TARGET_FILE:Qt6::lupdate>
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}
          -DTS_FILES=${PROJECT_SOURCE_DIR}/translations/excelmerge_zh_CN.ts
          -DFOLDERS=${excelmerge_translated_folder_list}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/translations/CheckComplete.cmake)
set_tests_properties(TranslationsTest.EveryTextOfTheCodeIsTranslated PROPERTIES LABELS translations)
