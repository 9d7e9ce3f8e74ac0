# The real-world corpus (tests/data/corpus) through excelmerge-batch, each workbook as a source
# and as a target, checked with python3-xlrd and python3-openpyxl (LibreOffice where they refuse
# a file). It takes two processors for a few minutes.
add_test(NAME CorpusSweep
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/corpus-sweep.py
          --batch $<TARGET_FILE:excelmerge-batch> --jobs 2)
set_tests_properties(CorpusSweep PROPERTIES TIMEOUT 900 PROCESSORS 2 SKIP_RETURN_CODE 77
  LABELS corpus)
