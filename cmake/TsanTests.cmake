# The ThreadSanitizer tree (QUENVAIL_TSAN=ON, build/tsan): only the tests whose subject is
# threads -- the thread class, events and dispatcher of the run-time library and the
# threaded name resolver -- with the sources they need. AddressSanitizer and
# ThreadSanitizer cannot share a binary, so this tree builds nothing else.
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g)
add_link_options(-fsanitize=thread)

find_package(Threads REQUIRED)
enable_testing()

file(GLOB tsan_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/rtl/*.cpp)
list(APPEND tsan_sources
  ${PROJECT_SOURCE_DIR}/net/sockets/Wirelo.Sys.Types.cpp
  ${PROJECT_SOURCE_DIR}/net/sockets/Wirelo.Sys.cpp
  ${PROJECT_SOURCE_DIR}/net/sockets/Wirelo.Async.cpp
  ${PROJECT_SOURCE_DIR}/net/sockets/Wirelo.Resolver.Async.cpp)
file(GLOB tsan_support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/netns/*.cpp)
file(GLOB tsan_tests CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/rtl/tests/Thread*Test.cpp
  ${PROJECT_SOURCE_DIR}/platform/rtl/tests/Dispatcher*Test.cpp
  ${PROJECT_SOURCE_DIR}/net/sockets/tests/*Resolver*Test.cpp)

add_executable(tsan_tests ${tsan_sources} ${tsan_support} ${tsan_tests})
target_include_directories(tsan_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tsan_tests PRIVATE GTest::gtest_main GTest::gmock Threads::Threads)
gtest_discover_tests(tsan_tests PROPERTIES LABELS "tsan" DISCOVERY_TIMEOUT 120)
