# Build helpers shared by every folder.

set(CV_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/../shared/fixtures")

# A static library on the given Qt module; includes are rooted at src/.
function(_cv_library name qt_module)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${qt_module} ${A_LIBS})
  # A dropped answer of the one file writer is a failed write nobody hears
  # of: it does not compile.
  target_compile_options(${name} PRIVATE -Wall -Wextra -Werror=unused-result)
endfunction()

# A library of the UI-free core: QtCore, zlib and the platform layer only.
# The boundary test (tests/boundary) checks its sources never include
# QtGui or QtWidgets headers.
function(cv_core_library name)
  _cv_library(${name} Qt6::Core ${ARGN})
endfunction()

# A library of windows and widget adapters.
function(cv_widgets_library name)
  _cv_library(${name} Qt6::Widgets ${ARGN})
endfunction()

# Adds every direct or deeper sub-folder of the current folder that has a
# CMakeLists.txt, in sorted order (so parents come before their children).
function(cv_add_folders_with_lists)
  file(GLOB_RECURSE _lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS */CMakeLists.txt)
  list(SORT _lists)
  foreach(f IN LISTS _lists)
    get_filename_component(dir ${f} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# One GoogleTest program (GUI: with an offscreen QApplication), run under the test harness: every test gets its
# own HOME, XDG and TMPDIR folders, and every process it starts is reaped.
function(cv_add_gtest name)
  cmake_parse_arguments(A "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE ${A_LIBS} cv_testsupport_gui GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} cv_testsupport GTest::gtest)
  endif()
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND cv_test_harness $<TARGET_FILE:${name}>)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set(_env "CV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;CV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The sanitizers slow every program several times over: the same limit,
  # scaled as the tests' own waits are (tests/support/Patience.h). The
  # leak checker leaves alone what system libraries keep (lsan.supp), and
  # does not tell which of those it met on a program's standard error,
  # which tests read as the program's own words.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 4")
    list(APPEND _env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${_env}")
endfunction()
