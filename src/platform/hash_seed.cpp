// The seed of a hash table: where this process's code, data and stack
// were placed (which differs from run to run where addresses are
// randomized) and the clock, mixed. Nothing here waits or can fail, so
// it is safe while a library is being loaded.
#include <chrono>

#include "platform/platform.h"

namespace {

const int kPlaced = 0;

uint64_t mix(uint64_t x) {
  // The splitmix64 finalizer: every input bit reaches every output bit.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

uint32_t draw_hash_seed() {
  const int on_stack = 0;
  uint64_t x = mix(reinterpret_cast<uintptr_t>(&kPlaced));
  x = mix(x ^ reinterpret_cast<uintptr_t>(&on_stack));
  x = mix(x ^ reinterpret_cast<uintptr_t>(&draw_hash_seed));
  x = mix(x ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  x = mix(x ^ static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return static_cast<uint32_t>(x >> 32);
}
