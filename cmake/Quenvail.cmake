# Helpers shared by every library folder.
#
# quenvail_library(<name> [DIRS d...] [DEPENDS lib...] [PCH header...] [NO_UNITY])
#   One static library quenvail_<name> from the *.cpp files of the listed topic folders
#   (relative to the calling CMakeLists; default: the folder itself). A library with no
#   sources yet is an INTERFACE library so that dependents link the same way. The list of
#   sources is left in <name>_SOURCES for builds that need the same code again (the
#   constant-time check).
#   In the test trees the library's files compile eight to a batch
#   (QUENVAIL_UNITY_LIBRARIES): file-local names of one library must differ. NO_UNITY
#   compiles them one by one; a file that must stay alone (one that includes X11's headers,
#   whose macros break the files after it) sets SKIP_UNITY_BUILD_INCLUSION.
#   Tests: one executable per topic folder, from <dir>/tests/*.cpp. A library of one folder
#   gets <name>_tests labelled <name>; otherwise the folder "." gives <name>_tests and a
#   topic folder such as "dns" or "system/netlink" gives <name>_<topic>_tests, labelled
#   <name> and <topic> (the last part of the folder name: `ctest -L dns`). Test suites
#   whose name starts with "Netns" are labelled "netns" as well.
#   Benchmarks in <dir>/benchmarks/*.cpp become <name>_bench (built, never run by ctest).
#   Fuzz targets in <dir>/fuzz/*.cpp compile, in batches like the tests, into one executable
#   fuzz_<name> in the fuzz build; each names its entry point with QUENVAIL_FUZZ_TARGET(<file>)
#   (tests/fuzz/FuzzTarget.h), and fuzz_<file>, a link beside the executable, runs that
#   target. A <dir>/fuzz/<file>.seeds.py writes the starting corpus of its bounded run, and
#   the files of a committed folder <dir>/fuzz/<file>.seeds/ are copied into it.
#
# In the ThreadSanitizer tree (QUENVAIL_TSAN) only the test executables of the topics in
# QUENVAIL_TSAN_TOPICS are defined, labelled "tsan" too; the target quenvail_tsan_tests
# builds them and the libraries they link, and nothing else.
# A topic with QUENVAIL_TSAN_FILES_<topic> set gets only the test files of that pattern
# there (its other tests are single-threaded and slow under the sanitizer); one with
# QUENVAIL_TSAN_SKIP_<topic> leaves out the test files whose names match that expression.
# Each fuzz target's bounded run in the test command, in seconds: on two cores every target
# costs half of it, so this is what the fuzz stage spends per target of the time budget.
set(QUENVAIL_FUZZ_SECONDS 8)
# libFuzzer ends a run once the whole seconds since its start exceed -max_total_time, so a
# limit of N fuzzes for N + 1 seconds: the limit given is one less (and never 0, which
# means no limit).
math(EXPR QUENVAIL_FUZZ_TIME_LIMIT "${QUENVAIL_FUZZ_SECONDS} - 1")
if(QUENVAIL_FUZZ_TIME_LIMIT LESS 1)
  set(QUENVAIL_FUZZ_TIME_LIMIT 1)
endif()
set(QUENVAIL_TSAN_TOPICS rtl sockets pk asn1 db probe identify canvas widgets core app email update)
set(QUENVAIL_TSAN_FILES_pk "*ThreadTest.cpp")
set(QUENVAIL_TSAN_FILES_db "*ThreadTest.cpp")
set(QUENVAIL_TSAN_FILES_asn1 "Asn1SchemaTest.cpp")
# The canvas: one canvas per thread, several threads drawing and making fonts at once.
set(QUENVAIL_TSAN_FILES_canvas "CanvasThreadTest.cpp")
# The widget set: workers' calls reaching the GLib loop through the main dispatcher, also
# during a modal loop; the other widget tests are single-threaded GTK.
set(QUENVAIL_TSAN_FILES_widgets "DispatchSourceTest.cpp")
# The tree control's core (topic "core" of the tree library): the shared cache worker
# building while the main thread changes the tree; its other tests are single-threaded.
set(QUENVAIL_TSAN_FILES_core "TreeWorkerTest.cpp")
# The single-instance lock: the listener thread and the lock-retry thread, in the process
# tests' starts of the demo program, which this tree builds with the sanitizer too.
set(QUENVAIL_TSAN_FILES_app "AppInstanceProcessTest.cpp")
# The version check: its thread ending after its checker, and a report asked for while it
# runs; the prompt test is a desktop test of one thread.
set(QUENVAIL_TSAN_FILES_update "NetnsOnlineUpdateTest.cpp")
# The e-mail sender: send threads counting against the hourly limit at once.
set(QUENVAIL_TSAN_FILES_email "EmailSenderTest.cpp")
# The TLS lab tests run one client on one thread against outside servers.
set(QUENVAIL_TSAN_SKIP_sockets "/NetnsTls[^/]*Test\\.cpp$")
# The probing threads: the waitable thread, the probe worker, the scan driver and the DHCP
# listener. Their text, parser and request-queue tests are single-threaded; the whole-LAN
# scan runs its threads the way the worker and driver tests already do, and its name
# probes' time-outs are not meant for a process slowed that much.
set(QUENVAIL_TSAN_SKIP_probe "/(HtmlText|DhcpRequest|DhcpPending|DhcpScope|NetnsLanScan)Test\\.cpp$")
# The identification batch thread and its callers; the request and reply format tests and
# the category icon tests are single-threaded.
set(QUENVAIL_TSAN_SKIP_identify "/(Identify(Reply|Request)[^/]*|OrbiqueImages)Test\\.cpp$")

# Registers the tests of one executable with ctest under the given labels; tests whose full
# name starts with "Netns" get the label "netns" too. One discovery run lists them all.
function(quenvail_register_tests exe labels)
  gtest_discover_tests(${exe}
    TEST_LIST ${exe}_tests
    DISCOVERY_TIMEOUT 120)
  # gtest_discover_tests splits a list-valued property ("a;b" becomes two arguments), so
  # the labels are set by a ctest include file that runs after the tests are defined.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
  file(WRITE ${labels_file}
    "set(plain)\n"
    "set(netns)\n"
    "foreach(test IN LISTS ${exe}_tests)\n"
    "  if(test MATCHES \"^Netns\")\n"
    "    list(APPEND netns \"\${test}\")\n"
    "  else()\n"
    "    list(APPEND plain \"\${test}\")\n"
    "  endif()\n"
    "endforeach()\n"
    "if(plain)\n"
    "  set_tests_properties(\${plain} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n"
    "if(netns)\n"
    "  set_tests_properties(\${netns} PROPERTIES LABELS \"${labels};netns\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# The options every test and benchmark executable is compiled with. In the sanitizer trees
# the test code itself is compiled without optimisation: the code under test keeps -O1, and
# optimising thousands of test bodies made of assertion macros was most of the build's time.
# Every such executable takes its GoogleTest and standard headers from one precompiled
# header (quenvail_test_pch), which needs the same options: keep this the one place they are set.
function(quenvail_test_options target)
  target_compile_definitions(${target} PRIVATE QUENVAIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Some tests get -pthread from their libraries' flags (GTK's); a precompiled header is
  # only taken by a compile with the same thread setting, so every one has it.
  target_compile_options(${target} PRIVATE -pthread)
  if(QUENVAIL_SANITIZE OR QUENVAIL_FUZZ OR QUENVAIL_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(QUENVAIL_FUZZ)
    # Coverage is for the fuzzer's own targets, not for the tests that share the tree.
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(NOT target STREQUAL quenvail_test_pch)
    target_precompile_headers(${target} REUSE_FROM quenvail_test_pch)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUENVAIL_UNITY_TESTS}
      UNITY_BUILD_BATCH_SIZE ${QUENVAIL_UNITY_BATCH})
  endif()
endfunction()

# The precompiled header of the tests and benchmarks: GoogleTest, GoogleMock and the
# standard headers most test files include.
function(quenvail_define_test_pch)
  add_library(quenvail_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/TestPch.cpp)
  target_link_libraries(quenvail_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_include_directories(quenvail_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  quenvail_test_options(quenvail_test_pch)
  target_precompile_headers(quenvail_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
    <string_view> <thread> <unordered_map> <utility> <vector>)
endfunction()

# The libraries' precompiled header: the standard headers most library files include, and the
# headers nearly every file of one library reaches (quenvail_library's PCH argument: <system>
# headers, or project headers named from the top of the tree). Parsing them was a third of a
# library file's compile. Each library compiles its own: their options differ (GTK's and
# cairo's flags bring -pthread), and a precompiled header is only taken by a compile with the
# same ones. Every tree takes it, the ThreadSanitizer tree too (it once compiled the
# libraries without it, to catch a file that misses an include of the standard library, at
# two fifths of that tree's build time); the constant-time check takes a copy of crypto's
# (crypto/CMakeLists.txt).
set(QUENVAIL_LIBRARY_PCH
  <algorithm> <array> <cstdint> <cstring> <functional> <limits> <memory> <ostream> <span>
  <stdexcept> <string> <string_view> <system_error> <tuple> <unordered_map> <utility> <vector>)
function(quenvail_library name)
  cmake_parse_arguments(A "NO_UNITY" "" "DIRS;DEPENDS;PCH" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  list(LENGTH A_DIRS dir_count)
  set(srcs)
  set(bench_srcs)
  set(fuzz_srcs)
  set(test_sets)  # the test executables, one per topic folder with tests
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.S)
    file(GLOB t CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/tests/*.cpp)
    file(GLOB b CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/benchmarks/*.cpp)
    file(GLOB f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/fuzz/*.cpp)
    list(APPEND srcs ${s})
    list(APPEND bench_srcs ${b})
    list(APPEND fuzz_srcs ${f})
    if(t)
      get_filename_component(topic ${d} NAME)
      if(dir_count EQUAL 1 OR d STREQUAL ".")
        set(exe ${name}_tests)
        set(labels ${name})
        # A library's own folder (".") is the topic of the library's name ("app").
        if(d STREQUAL ".")
          set(topic ${name})
        endif()
      else()
        string(REPLACE "/" "_" flat ${d})
        set(exe ${name}_${flat}_tests)
        set(labels ${name} ${topic})
      endif()
      if(QUENVAIL_TSAN)
        if(NOT topic IN_LIST QUENVAIL_TSAN_TOPICS)
          continue()
        endif()
        list(APPEND labels tsan)
        if(DEFINED QUENVAIL_TSAN_FILES_${topic})
          file(GLOB t CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/tests/${QUENVAIL_TSAN_FILES_${topic}})
        endif()
        if(DEFINED QUENVAIL_TSAN_SKIP_${topic})
          list(FILTER t EXCLUDE REGEX "${QUENVAIL_TSAN_SKIP_${topic}}")
        endif()
      endif()
      set(${exe}_srcs ${t})
      list(APPEND test_sets ${exe})
      set(${exe}_labels ${labels})
    endif()
  endforeach()
  set(${name}_SOURCES ${srcs} PARENT_SCOPE)

  set(lib quenvail_${name})
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC ${A_DEPENDS})
    if(NOT A_NO_UNITY)
      set_target_properties(${lib} PROPERTIES UNITY_BUILD ${QUENVAIL_UNITY_LIBRARIES}
        UNITY_BUILD_BATCH_SIZE ${QUENVAIL_UNITY_BATCH})
    endif()
    list(TRANSFORM A_PCH PREPEND ${PROJECT_SOURCE_DIR}/ REGEX "^[^<]")
    target_precompile_headers(${lib} PRIVATE ${QUENVAIL_LIBRARY_PCH} ${A_PCH})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${A_DEPENDS})
  endif()

  if(QUENVAIL_TESTS)
    foreach(exe IN LISTS test_sets)
      add_executable(${exe} ${${exe}_srcs})
      target_link_libraries(${exe} PRIVATE ${lib} quenvail_testsupport GTest::gtest_main GTest::gmock)
      # Tests find their data files (tests/data/ beside them) from the source tree.
      quenvail_test_options(${exe})
      # ctest starts a process for every test, and a position-independent executable of
      # this size (sanitizer metadata, tables of test data) spends much of its start-up
      # applying its hundreds of thousands of relocations. ThreadSanitizer keeps the default.
      if(NOT QUENVAIL_TSAN)
        target_link_options(${exe} PRIVATE -no-pie)
      endif()
      quenvail_register_tests(${exe} "${${exe}_labels}")
      if(QUENVAIL_TSAN)
        add_dependencies(quenvail_tsan_tests ${exe})
      endif()
    endforeach()
  endif()
  # The ARM64 cross build has no benchmark library (QUENVAIL_CRYPTO_ONLY).
  if(QUENVAIL_TESTS AND bench_srcs AND NOT QUENVAIL_TSAN AND NOT QUENVAIL_CRYPTO_ONLY)
    add_executable(${name}_bench ${bench_srcs})
    # Benchmarks may run a peer tool through the tests' process runner.
    target_link_libraries(${name}_bench PRIVATE ${lib} quenvail_testsupport benchmark::benchmark_main)
    quenvail_test_options(${name}_bench)
  endif()
  if(QUENVAIL_FUZZ AND fuzz_srcs)
    # One executable holds the library's targets, compiled in batches like the tests (each
    # names its entry point with QUENVAIL_FUZZ_TARGET, tests/fuzz/FuzzTarget.h); the shared
    # entry points pick the target by the name the executable was started under.
    set(fuzz_exe fuzz_${name})
    add_executable(${fuzz_exe} ${fuzz_srcs} ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzMain.cpp)
    target_link_libraries(${fuzz_exe} PRIVATE ${lib})
    target_link_options(${fuzz_exe} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${fuzz_exe} PROPERTIES UNITY_BUILD ${QUENVAIL_UNITY_TESTS}
      UNITY_BUILD_BATCH_SIZE ${QUENVAIL_UNITY_BATCH})
    # Compiled with the library's own options, so it takes the library's precompiled header.
    if(srcs)
      target_precompile_headers(${fuzz_exe} REUSE_FROM ${lib})
    endif()
    add_dependencies(quenvail_fuzzers ${fuzz_exe})
    # fuzz_<stem>, beside the executable, is a link to it: the name that runs that target, for
    # the bounded run, runs by hand, crash reproduction and libFuzzer's own child processes.
    # Building fuzz_<library> makes them (the command after the loop).
    set(link_steps)
    foreach(f IN LISTS fuzz_srcs)
      get_filename_component(stem ${f} NAME_WE)
      list(APPEND link_steps COMMAND ${CMAKE_COMMAND} -E create_symlink ${fuzz_exe} fuzz_${stem})
      set(fuzz_link $<TARGET_FILE_DIR:${fuzz_exe}>/fuzz_${stem})
      # A bounded run in the test command; longer runs are done by hand. A target with a
      # <stem>.seeds.py beside it starts from the corpus that script writes (from data on
      # the system, never stored in the tree; Debian's python runs it, so that it may use
      # Debian's python modules); one with a folder <stem>.seeds/ beside it starts from a
      # copy of the files committed there (small samples of a binary format); a target may
      # have both.
      get_filename_component(fuzz_dir ${f} DIRECTORY)
      set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${stem}_corpus)
      set(seed_steps)
      if(IS_DIRECTORY ${fuzz_dir}/${stem}.seeds)
        string(APPEND seed_steps " && cp '${fuzz_dir}/${stem}.seeds/'* '${corpus}/'")
      endif()
      if(EXISTS ${fuzz_dir}/${stem}.seeds.py)
        string(APPEND seed_steps " && /usr/bin/python3 '${fuzz_dir}/${stem}.seeds.py' '${corpus}'")
      endif()
      # A <stem>.dict beside the target is its libFuzzer dictionary.
      set(dict_option)
      if(EXISTS ${fuzz_dir}/${stem}.dict)
        set(dict_option -dict=${fuzz_dir}/${stem}.dict)
      endif()
      if(seed_steps)
        add_test(NAME fuzz_${stem} COMMAND sh -c
          "rm -rf '${corpus}' && mkdir -p '${corpus}'${seed_steps} && exec '${fuzz_link}' '${corpus}' -max_total_time=${QUENVAIL_FUZZ_TIME_LIMIT} -rss_limit_mb=2048 ${dict_option}")
      else()
        add_test(NAME fuzz_${stem} COMMAND ${fuzz_link} -max_total_time=${QUENVAIL_FUZZ_TIME_LIMIT} -rss_limit_mb=2048 ${dict_option})
      endif()
      set_tests_properties(fuzz_${stem} PROPERTIES LABELS "fuzz;${name}")
    endforeach()
    add_custom_command(TARGET ${fuzz_exe} POST_BUILD ${link_steps}
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${fuzz_exe}> VERBATIM)
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/EmbedResource.cmake)
