# The Windows library and its tests, cross-built with mingw-w64 into
# <build>/windows beside the Linux build, and run under wine by this build's
# tests (label windows). Left out when the cross compiler or wine is missing,
# and in sanitizer builds, which would only build the same Windows files again.
if(KYRROWEN_ASAN_UBSAN OR KYRROWEN_TSAN)
  set(kyrrowen_windows_default OFF)
else()
  set(kyrrowen_windows_default ON)
endif()
option(KYRROWEN_WINDOWS_TESTS "Cross-build the Windows library and run its tests under wine"
  ${kyrrowen_windows_default})
if(NOT KYRROWEN_WINDOWS_TESTS)
  return()
endif()

find_program(KYRROWEN_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(KYRROWEN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KYRROWEN_WINE64 NAMES wine64 wine)
if(NOT KYRROWEN_MINGW_CXX OR NOT KYRROWEN_WINE64)
  message(STATUS "No mingw-w64 (posix) or wine: the Windows tests are left out")
  return()
endif()

set(KYRROWEN_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(KYRROWEN_WINDOWS_BIN ${KYRROWEN_WINDOWS_DIR}/bin)
# One prefix for the build folder, made by the first test that needs it.
set(KYRROWEN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KYRROWEN_WINE_RUN ${PROJECT_SOURCE_DIR}/cmake/toolchains/wine-run.sh ${KYRROWEN_WINE64} ${KYRROWEN_WINEPREFIX})

# The program is made with the icon and the sounds of this build.
set(kyrrowen_windows_assets "")
if(TARGET kyrrowen_ico AND TARGET kyrrowen_sounds)
  get_target_property(kyrrowen_windows_ico kyrrowen_ico KYRROWEN_OUTPUT_FILE)
  get_target_property(kyrrowen_windows_sounds kyrrowen_sounds KYRROWEN_OUTPUT_DIR)
  set(kyrrowen_windows_assets -DKYRROWEN_ICO_FILE=${kyrrowen_windows_ico} -DKYRROWEN_SOUNDS_DIR=${kyrrowen_windows_sounds})
endif()

include(ExternalProject)
ExternalProject_Add(kyrrowen_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KYRROWEN_WINDOWS_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DKYRROWEN_WINEPREFIX=${KYRROWEN_WINEPREFIX}
    -DKYRROWEN_BUILD_APP=${KYRROWEN_BUILD_APP}
    -DKYRROWEN_WERROR=${KYRROWEN_WERROR}
    ${kyrrowen_windows_assets}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  TEST_COMMAND "")
if(kyrrowen_windows_assets)
  add_dependencies(kyrrowen_windows kyrrowen_ico kyrrowen_sounds)
endif()

if(NOT KYRROWEN_BUILD_TESTS)
  return()
endif()
enable_testing()
add_test(NAME windows.wineprefix COMMAND ${KYRROWEN_WINE_RUN} --prepare)
set_tests_properties(windows.wineprefix PROPERTIES FIXTURES_SETUP wineprefix LABELS windows TIMEOUT 600)
include(${PROJECT_SOURCE_DIR}/tests/windows_programs.cmake)
# One wine server serves the prefix, and its desktop is the first program's:
# the prefix's tests take turns.
set(kyrrowen_wine_test_properties FIXTURES_REQUIRED wineprefix LABELS windows TIMEOUT 600 RESOURCE_LOCK wineprefix
  WORKING_DIRECTORY ${KYRROWEN_WINDOWS_BIN})
foreach(program IN LISTS KYRROWEN_WINDOWS_TEST_PROGRAMS)
  add_test(NAME windows.${program} COMMAND ${KYRROWEN_WINE_RUN} ${KYRROWEN_WINDOWS_BIN}/${program}.exe --gtest_color=no)
  set_tests_properties(windows.${program} PROPERTIES ${kyrrowen_wine_test_properties})
endforeach()
set(kyrrowen_desktop ${PROJECT_SOURCE_DIR}/tests/app/win32/wine_desktop.sh)
set(kyrrowen_desktop_work ${CMAKE_BINARY_DIR}/windows-desktop)
foreach(program IN LISTS KYRROWEN_WINDOWS_DESKTOP_TEST_PROGRAMS)
  add_test(NAME windows.${program}
    COMMAND ${kyrrowen_desktop} ${kyrrowen_desktop_work}/${program}
      ${KYRROWEN_WINE_RUN} ${KYRROWEN_WINDOWS_BIN}/${program}.exe --gtest_color=no)
  set_tests_properties(windows.${program} PROPERTIES ${kyrrowen_wine_test_properties})
endforeach()
# The window made on a screen of 144 pixels per inch.
add_test(NAME windows.main_window_test_144dpi
  COMMAND ${kyrrowen_desktop} ${kyrrowen_desktop_work}/main_window_test_144dpi
    ${PROJECT_SOURCE_DIR}/tests/app/win32/at_dpi.sh 144 ${KYRROWEN_WINE_RUN}
    ${KYRROWEN_WINDOWS_BIN}/main_window_test.exe --gtest_color=no --gtest_filter=Win32Form1Dpi.*)
set_tests_properties(windows.main_window_test_144dpi PROPERTIES ${kyrrowen_wine_test_properties})
if(kyrrowen_windows_assets)
  add_test(NAME windows.program
    COMMAND ${kyrrowen_desktop} ${kyrrowen_desktop_work}/program
      ${PROJECT_SOURCE_DIR}/tests/app/win32/program_test.sh ${KYRROWEN_WINDOWS_BIN} ${KYRROWEN_WINE_RUN})
  set_tests_properties(windows.program PROPERTIES ${kyrrowen_wine_test_properties})
  find_program(KYRROWEN_MAKENSIS makensis)
  if(KYRROWEN_MAKENSIS)
    add_test(NAME windows.installer
      COMMAND ${kyrrowen_desktop} ${kyrrowen_desktop_work}/installer
        ${PROJECT_SOURCE_DIR}/packaging/windows/installer_test.sh ${KYRROWEN_WINDOWS_DIR}/${KYRROWEN_WINDOWS_INSTALLER}
        ${KYRROWEN_WINEPREFIX} ${PROJECT_SOURCE_DIR}/tests/app/win32/program_test.sh ${KYRROWEN_WINE_RUN})
    include(${PROJECT_SOURCE_DIR}/cmake/ProgramFacts.cmake)
    set_tests_properties(windows.installer PROPERTIES ${kyrrowen_wine_test_properties}
      ENVIRONMENT "${KYRROWEN_SOUNDS_ENVIRONMENT}")
  endif()
endif()
