# zentavo_library(NAME DIR [GLOB_RECURSE] LINKS ...)
# A library from every .cpp/.h in DIR (not recursive), including from the project root.
function(zentavo_library name)
  cmake_parse_arguments(ZL "" "DIR" "LINKS;EXTRA_SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ZL_DIR}/*.cpp ${ZL_DIR}/*.h ${ZL_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs} ${ZL_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${ZENTAVO_ROOT})
  target_link_libraries(${name} PUBLIC ${ZL_LINKS})
endfunction()

# zentavo_test(NAME DIR APP core|gui|widgets LINKS ...)
# One GoogleTest program from every .cpp in DIR; its main() comes from tests/common.
function(zentavo_test name)
  cmake_parse_arguments(ZT "" "DIR;APP" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ZT_DIR}/*.cpp ${ZT_DIR}/*.h ${ZT_DIR}/*.qrc)
  if(NOT ZT_APP)
    set(ZT_APP core)
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZENTAVO_OUTPUT_DIR})
  target_link_libraries(${name} PRIVATE ${ZT_LINKS} test_main_${ZT_APP} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE ZENTAVO_TEST_DATA="${ZENTAVO_ROOT}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
