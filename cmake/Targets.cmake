# Shared compile settings and helpers for the project's targets.
add_library(project_options INTERFACE)
# g++ 12 reports the coroutine frame allocation of Boost.Asio's awaitables
# (Asio's own operator new/delete pair) as mismatched; the pairing is correct.
target_compile_options(project_options INTERFACE -Wall -Wextra -Wno-mismatched-new-delete)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(project_options INTERFACE
  BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION BOOST_ASIO_NO_DEPRECATED)
if(CORVANE_WERROR)
  target_compile_options(project_options INTERFACE -Werror)
endif()
if(CORVANE_DEBUG_INFO_LINES)
  # Line tables and function names only: backtraces stay readable (function,
  # file:line) at a fraction of the object size and compile memory of -g.
  target_compile_options(project_options INTERFACE -g1)
endif()
if(CORVANE_ODR_CHECK)
  # Every object carries g++'s intermediate form beside its machine code
  # (fat link-time-optimisation objects). A program links from the machine
  # code as it would without the check; the programs named by
  # project_odr_checked link from the intermediate form, with link-time
  # optimisation, where g++ holds the definitions of every class from every
  # translation unit and reports two that differ under one name (-Wodr:
  # layout, bases, virtual tables) and declarations of one function or
  # variable with different types. The linker would keep one of the two
  # for both, silently. Their link step (cmake/odr-link.sh) fails on such a
  # report. So the one build that the desktop tests run in also checks the
  # programs, and no build of its own compiles the tree again for it.
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo_supported OUTPUT ipo_output LANGUAGES CXX)
  if(NOT ipo_supported)
    message(FATAL_ERROR "CORVANE_ODR_CHECK needs link-time optimisation: ${ipo_output}")
  endif()
  target_compile_options(project_options INTERFACE -flto=auto -ffat-lto-objects -Wodr -Wlto-type-mismatch)
  set(odr_checked "$<BOOL:$<TARGET_PROPERTY:CORVANE_ODR_CHECKED>>")
  target_link_options(project_options INTERFACE
    "$<IF:${odr_checked},-flto=auto,-fno-lto>" "$<${odr_checked}:-Wodr>" "$<${odr_checked}:-Wlto-type-mismatch>")
endif()
# project_odr_checked(TARGET ...): programs whose every class has one
# definition, checked at their link where CORVANE_ODR_CHECK is on.
function(project_odr_checked)
  if(CORVANE_ODR_CHECK)
    set_target_properties(${ARGN} PROPERTIES CORVANE_ODR_CHECKED ON
      RULE_LAUNCH_LINK ${PROJECT_SOURCE_DIR}/cmake/odr-link.sh)
  endif()
endfunction()
if(CORVANE_SANITIZE)
  # GCC's flow analysis gives false maybe-uninitialized warnings inside Boost
  # under the sanitizers' instrumentation; they stay warnings there.
  # A float-to-integer conversion out of range (NaN included) is undefined
  # too, but not part of "undefined" in GCC.
  # UBSan's pointer-use check (null and misaligned pointers, one check in
  # GCC) is off: it records a source location at every pointer use, nearly
  # all of an instrumented object's data, and made the largest test
  # programs so big that they neared the 2 GB a fixed-address program can
  # span and took over 10 GB of memory to link. AddressSanitizer still
  # reports a dereference of null as a fault with its stack.
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize=null,alignment -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow
    -Wno-error=maybe-uninitialized)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  # Executables are linked at a fixed address here. Position-independent, an
  # instrumented test executable carries some 25 million relative
  # relocations, and applying them at start-up copies nearly every page of
  # its 700 MB of data into private memory, in every process; the suite
  # starts thousands of them, twice as many at a time as there are cores on
  # a busy run, which is more memory than the machine has. At a fixed
  # address the data stays shared file pages: a test process needs a quarter
  # of the private memory and starts in half the time. Shared libraries stay
  # position-independent.
  target_link_options(project_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # The engine ends through _exit, which skips the leak check that would run
  # at exit; the program runs it itself when this is set.
  target_compile_definitions(project_options INTERFACE CORVANE_LEAK_CHECK=1)
endif()

# project_glob(VAR [IN folder] [EXCLUDE folder ...]): every .cpp below the
# current source folder (or its subfolder IN), recursively, without those
# under the EXCLUDE folders. Paths are relative to the current source folder,
# so an exclusion never matches a folder above it: a checkout under a folder
# named "tests" still builds.
function(project_glob var)
  cmake_parse_arguments(ARG "" "IN" "EXCLUDE" ${ARGN})
  set(pattern "*.cpp")
  if(ARG_IN)
    set(pattern "${ARG_IN}/*.cpp")
  endif()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${folder}/")
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# project_library(NAME SOURCES ... LIBS ...): a static library (an interface
# library while a folder has no sources yet).
function(project_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE project_options ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC project_options ${ARG_LIBS})
endfunction()

# Every test's CTest TIMEOUT: a guard against a hang, not a speed target. The
# suite must also pass with twice as many tests running as there are cores,
# where an ASan test that runs real programs can take several times as long
# as it does alone.
set(PROJECT_TEST_TIMEOUT 300)

# project_tests(NAME SOURCES ... LIBS ... [OWN_MAIN] [TEST_ENVIRONMENT VAR=value]
#               [FIXTURE_TESTS filter FIXTURE_PROPERTIES ...]
#               [SERIAL_TESTS filter]):
# one GoogleTest executable, registered with CTest. OWN_MAIN: a library in
# LIBS brings main() (the Qt tests' main creates the application first).
# The tests matching the gtest filter FIXTURE_TESTS get the extra CTest
# properties (a fixture they set up or need, its environment). The tests
# matching SERIAL_TESTS run with nothing beside them: those that keep up
# with a real-time stream (a live microphone), which a machine loaded by the
# other tests' desktops and programs cannot promise, and those that load
# every core themselves.
function(project_tests name)
  cmake_parse_arguments(ARG "OWN_MAIN" "FIXTURE_TESTS;SERIAL_TESTS" "LIBS;SOURCES;TEST_ENVIRONMENT;FIXTURE_PROPERTIES" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE project_options ${ARG_LIBS} GTest::gmock GTest::gtest)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <optional>)
  set(properties TIMEOUT ${PROJECT_TEST_TIMEOUT})
  # (Not named ENVIRONMENT: that word also stands inside FIXTURE_PROPERTIES.)
  if(ARG_TEST_ENVIRONMENT)
    # The discovered tests' properties travel as one flat list, which keeps
    # one variable only: a test needing more sets its own defaults.
    list(LENGTH ARG_TEST_ENVIRONMENT count)
    if(count GREATER 1)
      message(FATAL_ERROR "project_tests(${name}): TEST_ENVIRONMENT takes one variable")
    endif()
    list(APPEND properties ENVIRONMENT ${ARG_TEST_ENVIRONMENT})
  endif()
  # The rest first, then each special set by its own filter.
  set(special "")
  foreach(filter IN ITEMS ${ARG_FIXTURE_TESTS} ${ARG_SERIAL_TESTS})
    if(special)
      string(APPEND special ":")
    endif()
    string(APPEND special "${filter}")
  endforeach()
  if(special)
    gtest_discover_tests(${name} TEST_FILTER "-${special}" DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
  if(ARG_FIXTURE_TESTS)
    gtest_discover_tests(${name} TEST_FILTER "${ARG_FIXTURE_TESTS}" DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${PROJECT_TEST_TIMEOUT} ${ARG_FIXTURE_PROPERTIES})
  endif()
  if(ARG_SERIAL_TESTS)
    gtest_discover_tests(${name} TEST_FILTER "${ARG_SERIAL_TESTS}" DISCOVERY_TIMEOUT 60
      PROPERTIES ${properties} RUN_SERIAL TRUE)
  endif()
endfunction()

# A desktop test runs a whole desktop: a display, a D-Bus session, often a
# sound server, the program with its engine and a browser, and most of them
# dictate in real time. Each runs on a desktop of its own, which shares
# nothing with another test's (scripts/desktop-session.sh: its own display,
# session bus and the services started on it, HOME, XDG and temporary
# folders), so that they run side by side. Each of the calling directory's
# tests whose name matches REGEX takes DESKTOP_TEST_SLOTS of ctest's job
# slots (the cores its processes keep busy), and starts before the lighter
# tests (COST): started last, the longest of them would be all that runs at
# the end of a run.
set(PROJECT_DESKTOP_SESSION ${PROJECT_SOURCE_DIR}/scripts/desktop-session.sh)
set(DESKTOP_TEST_SLOTS 2)
function(project_desktop_tests regex)
  get_property(names DIRECTORY PROPERTY TESTS)
  list(FILTER names INCLUDE REGEX "${regex}")
  if(names)
    set_tests_properties(${names} PROPERTIES PROCESSORS ${DESKTOP_TEST_SLOTS} COST 1000)
  endif()
endfunction()

# Whole allocation stacks for the leak check of the desktop tests: the
# system libraries they load (GLib, libatspi, libdbus, Qt's QML) keep no
# frame pointers, so the quick unwinder ends a stack at their allocator and
# a leak could not be told apart from theirs, nor matched by the
# suppressions of theirs.
set(DESKTOP_TEST_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=fast_unwind_on_malloc=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/sanitizer/lsan_system_libraries.supp")
