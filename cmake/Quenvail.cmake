# Helpers shared by every library folder.
#
# quenvail_library(<name> [DIRS d...] [DEPENDS lib...])
#   One static library quenvail_<name> from the *.cpp files of the listed folders
#   (relative to the calling CMakeLists; default: the folder itself). A folder with no
#   sources yet gives an INTERFACE library so that dependents link the same way.
#   Tests in <dir>/tests/*.cpp become the executable <name>_tests, labelled <name>;
#   test suites whose name starts with "Netns" are labelled "netns" as well.
#   Benchmarks in <dir>/benchmarks/*.cpp become <name>_bench (built, never run by ctest).
#   Fuzz targets in <dir>/fuzz/*.cpp become fuzz_<file> in the fuzz build.
function(quenvail_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPENDS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  set(test_srcs)
  set(bench_srcs)
  set(fuzz_srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.S)
    file(GLOB t CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/tests/*.cpp)
    file(GLOB b CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/benchmarks/*.cpp)
    file(GLOB f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/fuzz/*.cpp)
    list(APPEND srcs ${s})
    list(APPEND test_srcs ${t})
    list(APPEND bench_srcs ${b})
    list(APPEND fuzz_srcs ${f})
  endforeach()

  set(lib quenvail_${name})
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC ${A_DEPENDS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${A_DEPENDS})
  endif()

  if(QUENVAIL_TESTS AND test_srcs)
    add_executable(${name}_tests ${test_srcs})
    target_link_libraries(${name}_tests PRIVATE ${lib} quenvail_testsupport GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_tests
      TEST_FILTER "-Netns*"
      PROPERTIES LABELS "${name}"
      DISCOVERY_TIMEOUT 120)
    gtest_discover_tests(${name}_tests
      TEST_FILTER "Netns*"
      TEST_LIST ${name}_netns_tests
      DISCOVERY_TIMEOUT 120)
    # gtest_discover_tests splits a list-valued property ("a;b" becomes two arguments), so
    # the two labels are set by a ctest include file that runs after the tests are defined.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_netns_labels.cmake)
    file(WRITE ${labels_file}
      "if(${name}_netns_tests)\n"
      "  set_tests_properties(\${${name}_netns_tests} PROPERTIES LABELS \"${name};netns\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
  if(QUENVAIL_TESTS AND bench_srcs)
    add_executable(${name}_bench ${bench_srcs})
    target_link_libraries(${name}_bench PRIVATE ${lib} benchmark::benchmark_main)
  endif()
  if(QUENVAIL_FUZZ)
    foreach(f IN LISTS fuzz_srcs)
      get_filename_component(stem ${f} NAME_WE)
      add_executable(fuzz_${stem} ${f})
      target_link_libraries(fuzz_${stem} PRIVATE ${lib})
      target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
      add_dependencies(quenvail_fuzzers fuzz_${stem})
      # A bounded run in the test command; longer runs are done by hand.
      add_test(NAME fuzz_${stem} COMMAND fuzz_${stem} -max_total_time=15 -rss_limit_mb=2048)
      set_tests_properties(fuzz_${stem} PROPERTIES LABELS "fuzz;${name}")
    endforeach()
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/EmbedResource.cmake)
