# The device-type and device-class name tables of Orbique.Lang: the TSVs under
# resources/names/ become constant arrays and fill operations at build time, included by
# Orbique.Lang.cpp.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(name_tables_tool ${PROJECT_SOURCE_DIR}/resources/tools/make_name_tables.py)
set(name_tables_tsv
  ${PROJECT_SOURCE_DIR}/resources/names/device-types.tsv
  ${PROJECT_SOURCE_DIR}/resources/names/device-classes.tsv)
set(name_tables_out ${CMAKE_CURRENT_BINARY_DIR}/i18n_generated/Orbique.Lang.Texts.inc)
add_custom_command(OUTPUT ${name_tables_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/i18n_generated
  COMMAND ${Python3_EXECUTABLE} ${name_tables_tool} ${name_tables_out}
          TOrbiqueLang:${PROJECT_SOURCE_DIR}/resources/names/device-types.tsv
          TDeviceClassLang:${PROJECT_SOURCE_DIR}/resources/names/device-classes.tsv
  DEPENDS ${name_tables_tool} ${name_tables_tsv}
  COMMENT "Generating the device-type and device-class name tables"
  VERBATIM)
target_sources(quenvail_core PRIVATE ${name_tables_out})
target_include_directories(quenvail_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/i18n_generated)
