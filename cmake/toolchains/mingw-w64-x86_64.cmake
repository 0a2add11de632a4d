# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, for
# std::thread). The runtime is linked statically, so a program runs under
# wine, or on Windows, without DLLs beside it.
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kyrrowen_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kyrrowen_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kyrrowen_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kyrrowen_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kyrrowen_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
