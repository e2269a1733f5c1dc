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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
  # gtest_discover_tests flattens a list of labels into its property list, so
  # a second label would be lost: set them all once the tests are discovered.
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_script}"
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
  endif()
endfunction()
