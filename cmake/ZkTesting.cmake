# zk_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#              [DEFINITIONS <NAME=value...>])
#
# Builds one GoogleTest program and registers each of its test cases with CTest.
# Every program links zk_testmain, which gives each process a private data,
# runtime and temporary folder (see tests/support/TestMain.cpp), so tests may
# run in parallel. Labels: "unit" or "e2e", plus "tsan" for the tests that the
# ThreadSanitizer build runs. DEFINITIONS become compile definitions of the
# program (paths of helper files the build makes, for instance).
function(zk_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;DEFINITIONS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  zk_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zk_testmain GTest::gtest GTest::gmock)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  # Test properties passed through gtest_discover_tests lose every label
  # but the first (their list separators do not survive its argument
  # parsing), so the labels go on the directory, which gives them to every
  # test registered there.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
