# One executable per test source. Every test runs with a pinned time zone and locale, headless,
# and knows where the console simulator and the test data are.
set(CIRRULON_TEST_ENV
  "TZ=Europe/Berlin"
  "LC_ALL=C.UTF-8"
  "LANG=C.UTF-8"
  "QT_QPA_PLATFORM=offscreen"
  "CIRRULON_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
  "CIRRULON_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
)

# Sanitized code runs a few times slower; bounds that catch a hang grow with it.
function(cirrulon_scale_timeout var)
  if(CIRRULON_SANITIZE)
    math(EXPR scaled "${${var}} * 3")
    set(${var} ${scaled} PARENT_SCOPE)
  endif()
endfunction()

# cirrulon_add_gtest(<name> SOURCES <files> LIBS <libs> [GUI] [TIMEOUT <s>] [LABELS <l>])
# GoogleTest with a Qt application object (QCoreApplication, or QApplication with GUI).
function(cirrulon_add_gtest name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} cirrulon_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} cirrulon_test_main_core)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  cirrulon_scale_timeout(T_TIMEOUT)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${CIRRULON_TEST_ENV};${T_ENV}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()

# cirrulon_add_qtest(<name> SOURCES <files> LIBS <libs> [TIMEOUT <s>]): a QtTest executable.
function(cirrulon_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  cirrulon_scale_timeout(T_TIMEOUT)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${CIRRULON_TEST_ENV};${T_ENV}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()

# cirrulon_add_script_test(<name> COMMAND <cmd...> [TIMEOUT <s>] [LABELS <l>]): a test driven by
# a script (Python, shell).
function(cirrulon_add_script_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;ENV;DEPENDS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  cirrulon_scale_timeout(T_TIMEOUT)
  # A script's own bounds on the program's timing grow as its timeout does.
  set(slowdown 1)
  cirrulon_scale_timeout(slowdown)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${CIRRULON_TEST_ENV};CIRRULON_TEST_SLOWDOWN=${slowdown};${T_ENV}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()

# cirrulon_add_other_sans_run(<gtest name>): runs a GUI test once more with Nimbus Sans
# (fonts-urw-base35) as the machine's default sans: the windows must look and measure the same
# whatever the default is.
function(cirrulon_add_other_sans_run name)
  get_test_property(${name} TIMEOUT timeout)
  add_test(NAME ${name}_other_sans COMMAND ${name})
  set_tests_properties(${name}_other_sans PROPERTIES
    ENVIRONMENT "${CIRRULON_TEST_ENV};CIRRULON_DEFAULT_SANS=Nimbus Sans;FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/data/fontconfig/prefer-nimbus-sans.conf"
    TIMEOUT ${timeout})
endfunction()
