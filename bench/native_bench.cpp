// marvot-bench-native: the native reader alone, as the commands call it: a
// source read into a network, with the seconds it took and what it found.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "native/native.h"

int main(int argc, char **argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs("usage: marvot-bench-native SOURCE\n"
               "Reads SOURCE with read_native_network and prints its counts and seconds.\n",
               argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 64;
  }
  const auto t0 = std::chrono::steady_clock::now();
  NativeNetwork network;
  std::string error;
  if (!read_native_network(argv[1], NativeOptions{}, network, error)) {
    std::fprintf(stderr, "marvot-bench-native: %s\n", error.c_str());
    return 2;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const NativeReport &r = network.report;
  std::printf("%s: %lld reaches, %lld links, %lld starts, %lld divergences, %lld outlets, "
              "%zu warnings, %.3f s\n",
              r.format.c_str(), static_cast<long long>(r.reaches),
              static_cast<long long>(r.links), static_cast<long long>(r.starts),
              static_cast<long long>(r.divergences), static_cast<long long>(r.outlets),
              r.warnings.size(), seconds);
  return 0;
}
