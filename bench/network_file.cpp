// Writing a generated network as dflow.txt, and its summary beside it.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "generated_network.h"

namespace {

// Decimal digits of `value` at `out`; returns the end.
char *put_int(char *out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    // Negated as unsigned, because the lowest int32 has no positive int32: -2147483648 becomes
    // 2147483648 here without overflow.
    v = 0u - v;
  }
  // Enough for the largest magnitude, 2147483648, which has ten digits. They come out lowest first
  // and are copied back in reverse.
  char digits[10];
  int n = 0;
  // The body runs once even for 0, which therefore gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

// Formats the links into one large buffer and writes it out in blocks, in the order given. False
// means that the open, a write or the close failed.
bool write_flow_file(const std::string &path,
                     const std::vector<NetworkLink> &links) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  constexpr size_t kBufferSize = 1 << 20;
  // Four numbers of at most 11 characters (a sign and ten digits), three commas, CR and LF: 49
  // bytes.
  constexpr size_t kLongestLine = 4 * 11 + 5;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  char *out = buffer.get();
  // While `out` is below this mark a whole line still fits, so one test after each line is enough.
  char *flush_at = buffer.get() + kBufferSize - kLongestLine;
  bool ok = true;
  const char header[] = "from_id,to_id,branch_level,flow_code\r\n";
  std::memcpy(out, header, sizeof header - 1);
  out += sizeof header - 1;
  for (const NetworkLink &l : links) {
    out = put_int(out, l.from_id);
    *out++ = ',';
    out = put_int(out, l.to_id);
    *out++ = ',';
    out = put_int(out, l.branch_level);
    *out++ = ',';
    out = put_int(out, l.flow_code);
    *out++ = '\r';
    *out++ = '\n';
    if (out >= flush_at) {
      size_t n = static_cast<size_t>(out - buffer.get());
      // After a failed write nothing more is written, but the buffer is still emptied, so the loop
      // can run on without passing its end.
      ok = ok && std::fwrite(buffer.get(), 1, n, f) == n;
      out = buffer.get();
    }
  }
  // Whatever is left since the last flush; with no links at all this is the header alone.
  size_t n = static_cast<size_t>(out - buffer.get());
  ok = ok && std::fwrite(buffer.get(), 1, n, f) == n;
  // The file is closed first, whatever `ok` says, and a failed close counts too, since buffered
  // bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// One key=value line a figure. The keys have to stay the same as those in read_summary's table.
void write_summary(std::FILE *out, const NetworkSummary &s) {
  std::fprintf(out,
               "links=%" PRId64 "\nreaches=%" PRId64 "\nbasins=%" PRId64
               "\ndivergences=%" PRId64 "\nlinks_714=%" PRId64
               "\nlinks_other=%" PRId64 "\nbig_basin_reaches=%" PRId64
               "\nbig_basin_links=%" PRId64 "\noutlet=%" PRId32
               "\nheadwater=%" PRId32 "\nheadwater_depth=%" PRId64
               "\noutlet_upstream=%" PRId64 "\n",
               s.links, s.reaches, s.basins, s.divergences, s.links_714,
               s.links_other, s.big_basin_reaches, s.big_basin_links, s.outlet,
               s.headwater, s.headwater_depth, s.outlet_upstream);
}

// Takes the lines in any order and passes over unknown keys. A figure with no line keeps the value
// `s` came with; only the outlet and the headwater are required for success.
bool read_summary(const std::string &path, NetworkSummary &s) {
  std::FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  struct Field {
    const char *key;
    int64_t *value;
  };
  // These two are 32-bit in the summary while the table points at 64-bit values, so they are read
  // here and narrowed at the end.
  int64_t outlet = 0, headwater = 0;
  const Field fields[] = {
      {"links", &s.links},
      {"reaches", &s.reaches},
      {"basins", &s.basins},
      {"divergences", &s.divergences},
      {"links_714", &s.links_714},
      {"links_other", &s.links_other},
      {"big_basin_reaches", &s.big_basin_reaches},
      {"big_basin_links", &s.big_basin_links},
      {"outlet", &outlet},
      {"headwater", &headwater},
      {"headwater_depth", &s.headwater_depth},
      {"outlet_upstream", &s.outlet_upstream},
  };
  bool have_outlet = false, have_headwater = false;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char *eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    // The line now ends where its '=' stood, leaving the key alone. "outlet=-12" compares as
    // "outlet", and the number is read from the character after it up to the newline.
    for (const Field &field : fields) {
      if (std::strcmp(line, field.key) != 0) continue;
      *field.value = std::strtoll(eq + 1, nullptr, 10);
      have_outlet = have_outlet || field.value == &outlet;
      have_headwater = have_headwater || field.value == &headwater;
    }
  }
  std::fclose(f);
  s.outlet = static_cast<int32_t>(outlet);
  s.headwater = static_cast<int32_t>(headwater);
  return have_outlet && have_headwater;
}
