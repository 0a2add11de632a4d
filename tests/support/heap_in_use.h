// Test support: the bytes the program has allocated and not freed, as the
// allocator in use counts them (a sanitizer's own, or glibc's).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WMTEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WMTEST_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef WMTEST_SANITIZER_ALLOCATOR
// The sanitizers' runtimes have it; not every compiler ships its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace wmtest {

inline std::size_t HeapInUse() {
#ifdef WMTEST_SANITIZER_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace wmtest
