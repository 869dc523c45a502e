# Compiles a locale (LOCALE_NAME, de_DE by default, in UTF-8) into LOCALE_DIR; a missing
# localedef or missing locale sources leave it out, and the tests that want it fall back to
# something else.
if(NOT LOCALE_NAME)
  set(LOCALE_NAME de_DE)
endif()
file(MAKE_DIRECTORY ${LOCALE_DIR})
find_program(LOCALEDEF localedef)
if(LOCALEDEF)
  # "-c" writes the locale in spite of warnings, which also give a non-zero exit code.
  execute_process(COMMAND ${LOCALEDEF} -c -i ${LOCALE_NAME} -f UTF-8 ${LOCALE_DIR}/${LOCALE_NAME}.UTF-8
                  OUTPUT_QUIET ERROR_QUIET)
endif()
file(TOUCH ${LOCALE_DIR}/${LOCALE_NAME}.UTF-8.stamp)
