// Fuzz target: the request string. Splitting, check codes, decimal
// conversion and the two paths, each held to the plain rule it follows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/bits.h"
#include "entry/entry.h"
#include "reference.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Converts a field held in a buffer of exactly its size, so that a read past
// its end is a sanitizer report.
int32_t decimal_of(std::string_view field) {
  std::unique_ptr<char[]> copy(new char[field.size()]);
  if (!field.empty()) std::memcpy(copy.get(), field.data(), field.size());
  return decimal_to_int(copy.get(), copy.get() + field.size());
}

void check_flags(std::string_view field) {
  const CheckFlags flags = parse_checks(field);
  const auto holds = [field](const char *code) { return field.find(code) != std::string_view::npos; };
  require(flags.flag[0] == (holds("N01") ? 1 : 0));
  require(flags.flag[1] == (holds("N02") ? 1 : 0));
  require(flags.flag[2] == (holds("N03") ? 1 : 0));
  require(flags.flag[3] == (holds("N04") ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy: split_request must not read beyond the text.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::string_view text(bytes.get(), size);

  require(decimal_of(text) == ref::decimal(text));
  check_flags(text);

  Request request;
  const bool six = split_request(text, request);
  const std::vector<std::string_view> expected = ref::split_request(text);
  require(six == (expected.size() == 6));
  if (!six) return 0;
  const std::string_view got[] = {request.checks,    request.reach,     request.cu,
                                  request.view_name, request.data_path, request.message_dir};
  for (size_t i = 0; i < 6; ++i) {
    // The same bytes, and views into the text itself: the request is only read.
    require(got[i] == expected[i]);
    require(got[i].data() == expected[i].data());
    require(decimal_of(got[i]) == ref::decimal(got[i]));
  }
  check_flags(request.checks);

  const std::string dir(request.message_dir);
  require(message_path(request) == dir + std::string(request.cu) + ".out");
  require(data_prefix(request) == dir + std::string(request.view_name));
  return 0;
}
