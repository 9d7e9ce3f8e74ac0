# Every text the code gives the user has its translation in every language we ship.
add_test(NAME TranslationsTest.EveryTextOfTheCodeIsTranslated
  COMMAND ${CMAKE_COMMAND} -DLUPDATE=$<TARGET_FILE:Qt6::lupdate>
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}
          -DTS_FILES=${PROJECT_SOURCE_DIR}/translations/excelmerge_zh_CN.ts
          -P ${CMAKE_CURRENT_SOURCE_DIR}/translations/CheckComplete.cmake)
set_tests_properties(TranslationsTest.EveryTextOfTheCodeIsTranslated PROPERTIES LABELS translations)
