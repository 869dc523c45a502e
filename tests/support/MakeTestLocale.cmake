# Compiles the de_DE.UTF-8 locale into LOCALE_DIR; a missing localedef or missing locale
# sources leave it out, and the tests that want it fall back to something else.
file(MAKE_DIRECTORY ${LOCALE_DIR})
find_program(LOCALEDEF localedef)
if(LOCALEDEF)
  # "-c" writes the locale in spite of warnings, which also give a non-zero exit code.
  execute_process(COMMAND ${LOCALEDEF} -c -i de_DE -f UTF-8 ${LOCALE_DIR}/de_DE.UTF-8
                  OUTPUT_QUIET ERROR_QUIET)
endif()
file(TOUCH ${LOCALE_DIR}/de_DE.UTF-8.stamp)
