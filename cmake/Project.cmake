# Flags shared by every project target.
add_library(qf_flags INTERFACE)
# Libraries every target uses.
target_link_libraries(qf_flags INTERFACE Boost::headers Boost::json Boost::url fmt::fmt
  OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_compile_options(qf_flags INTERFACE -Wall -Wextra -Wpedantic -Werror
  -Wno-error=deprecated-declarations -Wno-missing-field-initializers
  # g++ 12 misreads the allocation of Asio coroutine frames.
  -Wno-mismatched-new-delete)
target_compile_definitions(qf_flags INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_JSON_NO_LIB BOOST_URL_NO_LIB)

if(QF_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QF_SANITIZE STREQUAL "thread")
  # g++ 12 warns that TSan does not model Asio's atomic_thread_fence.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
elseif(NOT QF_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QF_SANITIZE must be empty, address or thread")
endif()

# Adds every direct subfolder of `dir` that has a CMakeLists.txt.
function(qf_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    # QF_ONLY (a list of folder names) limits a work-in-progress build to those folders.
    if(QF_ONLY AND NOT child IN_LIST QF_ONLY)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# qf_library(<name> [DEPS ...] [PRIVATE_DEPS ...]): the static library qf_<name> made of the
# .cpp files of the calling folder.
function(qf_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # Header-only folder.
    add_library(qf_${name} INTERFACE)
    target_include_directories(qf_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qf_${name} INTERFACE qf_flags ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(qf_${name} STATIC ${srcs})
  target_include_directories(qf_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qf_${name} PUBLIC qf_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# qf_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [LINE_TABLES]): a GoogleTest
# program registered with ctest as one test per case. LINE_TABLES builds its own code with line
# tables, for a program whose code under test is header templates instantiated there, so that a
# sanitizer's report names their lines (the shared precompiled header is built without them).
function(qf_test name)
  cmake_parse_arguments(ARG "LINE_TABLES" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qf_flags ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(ARG_LINE_TABLES)
    target_compile_options(${name} PRIVATE -g1)
  else()
    target_precompile_headers(${name} REUSE_FROM qf_test_pch)
  endif()
  target_compile_definitions(${name} PRIVATE
    QF_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures"
    QF_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QF_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  include(GoogleTest)
  # PROPERTIES would split a list of labels into separate properties, so the labels are set
  # by a script that ctest runs after the discovered tests are known.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()

# qf_test_library(<name> SOURCES ... [LIBS ...]): test support compiled once for the test
# programs that link it; its folder is on their include path.
function(qf_test_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC qf_flags ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    QF_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures"
    QF_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# qf_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program (not run by ctest).
function(qf_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qf_flags ${ARG_LIBS} benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    QF_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures"
    QF_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# What a test that drives a browser or a web view costs ctest: its browser's or web view's
# helper processes keep about two processors busy while it runs (measured on the page tests),
# so that `ctest -j N` runs no more of them at once than N processors carry.
set(QF_BROWSER_TEST_PROCESSORS 2)

# qf_window_node_test(<name> <file> LABELS ... [TIMEOUT s] [ENVIRONMENT ...]): a node test file
# run under Xvfb; the window tests take turns (xvfb-run -a does not lock the display it picks).
function(qf_window_node_test name file)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  find_program(QF_NODE node REQUIRED)
  find_program(QF_XVFB_RUN xvfb-run REQUIRED)
  find_program(QF_XDOTOOL xdotool REQUIRED)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 180)
  endif()
  add_test(NAME ${name}
    COMMAND ${QF_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
      ${QF_NODE} --test --test-reporter=spec ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    RESOURCE_LOCK xvfb PROCESSORS ${QF_BROWSER_TEST_PROCESSORS} ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
