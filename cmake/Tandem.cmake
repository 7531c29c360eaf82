# Shared build settings of the project's own targets.

set(TANDEM_SANITIZE "" CACHE STRING "Sanitizers for the whole build: address,undefined or thread")

if(TANDEM_SANITIZE)
  add_compile_options(-fsanitize=${TANDEM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TANDEM_SANITIZE})
endif()

find_program(TANDEM_CCACHE ccache)
if(TANDEM_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TANDEM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TANDEM_CCACHE})
endif()

# Warnings are errors in our own code only; third-party headers come in as system includes.
function(tandem_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports std::string concatenations at -O3 as overlapping copies (its bug 105329);
  # the warning has no true positives in this code base to lose.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# tandem_library(NAME SOURCES ... [DEPS ...]): one static library per folder.
function(tandem_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tandem_warnings(${name})
endfunction()

# tandem_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [USES_DISPLAY]): a GoogleTest program
# whose cases CTest discovers when the tests run (not at build time, so cross and sanitizer
# builds work), in the environment of tests/support/test_environment.cpp. USES_DISPLAY: the
# cases put windows on the X display, so they take the display's lock, as the X11 tests do:
# no other test's window may cover theirs or take their input.
set(TANDEM_ONLY_LABEL "" CACHE STRING "Build only the tests that carry this label (the thread sanitizer build)")

# That environment for tests that run a program of the project directly.
set(TANDEM_TEST_ENVIRONMENT "TANDEM_REGISTRY_DIR=/dev/null/tandem-test-registry"
    "TANDEM_FONTS_DIR=/dev/null/tandem-test-fonts")

function(tandem_gtest name)
  cmake_parse_arguments(ARG "USES_DISPLAY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(TANDEM_ONLY_LABEL AND NOT TANDEM_ONLY_LABEL IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tandem_warnings(${name})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  # Without the display's lock a test must not put windows on the display at all: a plug-in
  # it loads would choose the X11 backend and could take the input focus from a test that
  # holds the lock. TANDEM_HEADLESS keeps the plug-in's GUI off the display.
  set(lock ENVIRONMENT TANDEM_HEADLESS=1)
  if(ARG_USES_DISPLAY)
    set(lock RESOURCE_LOCK x11_display)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${labels}" ${lock}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# tandem_copy_companions(DIR OUTPUTS_VAR COMMENT): TandemPlug, its helper libraries, glyph fonts
# and catalogues copied into DIR whenever they change (a wrapper's bundle or companion folder);
# OUTPUTS_VAR receives the copied files for the wrapper's target to depend on.
function(tandem_copy_companions dir outputs comment)
  set(bin ${CMAKE_BINARY_DIR}/bin)
  set(companions
    $<TARGET_FILE:TandemPlug> $<TARGET_FILE:dsp_ippv2> $<TARGET_FILE:VirivUrovEveri>
    ${bin}/CVGlyphsEx.cvfont ${bin}/CVCursors.cvfont)
  set(copied)
  foreach(name TandemPlug.so dsp_ippv2.so VirivUrovEveri.so CVGlyphsEx.cvfont CVCursors.cvfont)
    list(APPEND copied ${dir}/${name})
  endforeach()
  add_custom_command(
    OUTPUT ${copied} ${dir}/locale.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${companions} ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${bin}/locale ${dir}/locale
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/locale.stamp
    DEPENDS TandemPlug dsp_ippv2 VirivUrovEveri glyph_fonts tandem_catalogues ${companions}
    COMMENT "${comment}"
    VERBATIM)
  set(${outputs} ${copied} ${dir}/locale.stamp PARENT_SCOPE)
endfunction()
