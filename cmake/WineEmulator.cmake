# Windows builds made on Linux run their programs (the tests) under wine, in
# a prefix of the build folder's own, made on first use and reused.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
find_program(KYRROWEN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KYRROWEN_WINE64 NAMES wine64 wine)
if(NOT KYRROWEN_WINE64)
  message(STATUS "wine not found: the Windows tests are built, not run")
  return()
endif()
set(KYRROWEN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${PROJECT_SOURCE_DIR}/cmake/toolchains/wine-run.sh ${KYRROWEN_WINE64} ${KYRROWEN_WINEPREFIX})
