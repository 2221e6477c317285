// Replaces the global allocator of the test program so that a test can make
// one chosen allocation fail: by its own count, or by the platform's fault
// hook when a test has armed it.
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "test_support.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

long allocations_until_failure = -1;

void *operator new(size_t size) {
  if (allocations_until_failure == 0) {
    allocations_until_failure = -1;
    throw std::bad_alloc();
  }
  if (allocations_until_failure > 0) --allocations_until_failure;
  if (injected_fault(FaultOp::kAllocation) != 0) throw std::bad_alloc();
  if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
