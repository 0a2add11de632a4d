# Debian's hardening flags, as dpkg-buildflags gives them to a package:
# checked buffer functions, stack protectors, a read-only relocation table
# bound at start, and control-flow protection where the compiler and target
# have it (PIE is the compiler's default on Debian). For every Linux build
# but the sanitizers' and the fuzzer's, which bring checks of their own.
option(KYRROWEN_HARDENING "Build with Debian's hardening flags" ON)
set(KYRROWEN_HARDENED OFF)
if(NOT KYRROWEN_HARDENING OR WIN32 OR KYRROWEN_ASAN_UBSAN OR KYRROWEN_TSAN OR KYRROWEN_FUZZ)
  return()
endif()

set(KYRROWEN_HARDENED ON)
include(CheckCXXCompilerFlag)
# _FORTIFY_SOURCE needs the optimiser: a Debug build goes without it.
add_compile_options(-U_FORTIFY_SOURCE "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>" -fstack-protector-strong)
check_cxx_compiler_flag(-fcf-protection KYRROWEN_HAVE_CF_PROTECTION)
if(KYRROWEN_HAVE_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
