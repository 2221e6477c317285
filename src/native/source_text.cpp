// The tables that import writes of a native source, as text: the flow
// table and the tables of one value per reach, so that every reader of a
// source (the commands, libmarvot) reads exactly what import would write.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "native/native.h"
#include "platform/platform.h"

namespace {

void put_number(std::string &text, int64_t value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void put_number(std::string &text, double value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Rows [0, count) formatted by `put_row` in slices on the threads, each
// slice into a text of its own, then joined in order after `header`: the
// same text as one pass writes, in a fraction of the time on a large table.
template <class PutRow>
std::string rows_text(std::string header, size_t count, size_t bytes_a_row, PutRow put_row) {
  constexpr size_t kRowsASlice = 1 << 16;
  const size_t slices = (count + kRowsASlice - 1) / kRowsASlice;
  std::vector<std::string> parts(slices);
  run_parallel(worker_count(), slices, [&](size_t k) {
    std::string &part = parts[k];
    const size_t end = std::min(count, (k + 1) * kRowsASlice);
    part.reserve((end - k * kRowsASlice) * bytes_a_row);
    for (size_t i = k * kRowsASlice; i < end; ++i) put_row(part, i);
  });
  size_t total = header.size();
  for (const std::string &part : parts) total += part.size();
  header.reserve(total);
  for (const std::string &part : parts) header += part;
  return header;
}

}  // namespace

std::string flow_table_text(const FlowRecords &records) {
  return rows_text("from_id,to_id,branch_level,flow_code\r\n", static_cast<size_t>(records.count), 26,
                   [&records](std::string &text, size_t i) {
                     put_number(text, records.from_id[i]);
                     text += ',';
                     put_number(text, records.to_id[i]);
                     text += ',';
                     put_number(text, static_cast<int64_t>(records.branch_level[i]));
                     text += ',';
                     put_number(text, static_cast<int64_t>(records.flow_code[i]));
                     text += "\r\n";
                   });
}

std::string reach_values_text(const char *header, const std::vector<ReachValue> &values) {
  return rows_text(std::string(header) + "\r\n", values.size(), 24,
                   [&values](std::string &text, size_t i) {
                     put_number(text, values[i].id);
                     text += ',';
                     put_number(text, values[i].value);
                     text += "\r\n";
                   });
}
