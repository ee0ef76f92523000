# One interface target carries the warnings, the floating-point rules and the sanitizer flags;
# every target of the project links it.
add_library(pellmark_options INTERFACE)
target_compile_options(pellmark_options INTERFACE
  -Wall -Wextra
  # Keep a*b+c as two roundings: the detectors' thresholds were tuned without fused multiply-add.
  -ffp-contract=off)

if(PELLMARK_SANITIZE)
  target_compile_options(pellmark_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pellmark_options INTERFACE -fsanitize=address,undefined)
endif()

# Coverage instrumentation for every library, so the fuzzers see inside the parsers they drive.
if(PELLMARK_FUZZ)
  target_compile_options(pellmark_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# pellmark_library(NAME SOURCES ... [DEPS ...]): a static library for one folder of src/.
function(pellmark_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC pellmark_options ${ARG_DEPS})
endfunction()

# pellmark_test(NAME SOURCES ... [DEPS ...]): a GoogleTest program registered with ctest.
function(pellmark_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pellmark_options pellmark_test_support
                        GTest::gtest GTest::gmock GTest::gtest_main ${ARG_DEPS})
  # No test sees the desktop's display: `pellmark` without arguments would open its window there.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PELLMARK_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp"
               ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;QT_QPA_PLATFORM=unset:")
endfunction()
