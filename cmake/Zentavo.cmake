# Ninja reruns moc only when a file it scanned last time changes, so a header added later with
# Q_OBJECT would go unseen in an existing build folder. When a target's list of sources differs
# from the last configure, moc's time stamp is removed so that it scans the new set.
function(zentavo_sources_stamp name)
  string(REPLACE ";" "\n" content "${ARGN}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(old "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${stamp} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# zentavo_library(NAME DIR [SUBDIRS ...] LINKS ...)
# A library from every .cpp/.h in DIR and in each of its SUBDIRS (not recursive further),
# including from the project root. A subfolder is a place in the tree, not a target.
function(zentavo_library name)
  cmake_parse_arguments(ZL "" "DIR" "LINKS;EXTRA_SOURCES;SUBDIRS" ${ARGN})
  set(globs ${ZL_DIR}/*.cpp ${ZL_DIR}/*.h ${ZL_DIR}/*.qrc)
  foreach(sub ${ZL_SUBDIRS})
    list(APPEND globs ${ZL_DIR}/${sub}/*.cpp ${ZL_DIR}/${sub}/*.h ${ZL_DIR}/${sub}/*.qrc)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  list(FILTER srcs INCLUDE REGEX ".*")
  if(NOT srcs AND NOT ZL_EXTRA_SOURCES)
    # Nothing written yet: an empty library keeps the dependants building.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(srcs ${empty})
  endif()
  zentavo_sources_stamp(${name} ${srcs} ${ZL_EXTRA_SOURCES})
  add_library(${name} STATIC ${srcs} ${ZL_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${ZENTAVO_ROOT})
  target_link_libraries(${name} PUBLIC ${ZL_LINKS})
endfunction()

# zentavo_test(NAME DIR APP core|gui|widgets LINKS ...)
# One GoogleTest program from every .cpp in DIR; its main() comes from tests/common.
function(zentavo_test name)
  cmake_parse_arguments(ZT "" "DIR;APP" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ZT_DIR}/*.cpp ${ZT_DIR}/*.h ${ZT_DIR}/*.qrc)
  if(NOT srcs)
    return()
  endif()
  if(NOT ZT_APP)
    set(ZT_APP core)
  endif()
  zentavo_sources_stamp(${name} ${srcs})
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZENTAVO_OUTPUT_DIR})
  target_link_libraries(${name} PRIVATE ${ZT_LINKS} test_main_${ZT_APP} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE ZENTAVO_TEST_DATA="${ZENTAVO_ROOT}/tests/data")
  # The tests are listed when ctest starts, often on a machine that is busy building or testing:
  # a sanitized program may take far longer than the default 5 seconds to list its tests.
  # A test's limit only ends a hang: the heaviest tests take minutes under the sanitizers on a busy
  # machine (load 40 on 8 cores), so the limit stays far above that.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800)
endfunction()
