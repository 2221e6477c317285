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
// slice into a piece of its own after the `header` piece: the same text as
// one pass writes, in a fraction of the time on a large table, and never
// joined here, since a writer can write the pieces in turn.
template <class PutRow>
TextPieces rows_pieces(std::string header, size_t count, size_t bytes_a_row, PutRow put_row) {
  constexpr size_t kRowsASlice = 1 << 16;
  const size_t slices = (count + kRowsASlice - 1) / kRowsASlice;
  TextPieces pieces(slices + 1);
  pieces[0] = std::move(header);
  run_parallel(worker_count(), slices, [&](size_t k) {
    std::string &piece = pieces[k + 1];
    const size_t end = std::min(count, (k + 1) * kRowsASlice);
    piece.reserve((end - k * kRowsASlice) * bytes_a_row);
    for (size_t i = k * kRowsASlice; i < end; ++i) put_row(piece, i);
  });
  return pieces;
}

}  // namespace

std::string joined_text(const TextPieces &pieces) {
  size_t total = 0;
  for (const std::string &piece : pieces) total += piece.size();
  std::string text;
  text.reserve(total);
  for (const std::string &piece : pieces) text += piece;
  return text;
}

TextPieces flow_table_pieces(const FlowRecords &records) {
  return rows_pieces("from_id,to_id,branch_level,flow_code\r\n", static_cast<size_t>(records.count), 26,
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

TextPieces reach_values_pieces(const char *header, const std::vector<ReachValue> &values) {
  return rows_pieces(std::string(header) + "\r\n", values.size(), 24,
                     [&values](std::string &text, size_t i) {
                       put_number(text, values[i].id);
                       text += ',';
                       put_number(text, values[i].value);
                       text += "\r\n";
                     });
}

std::string flow_table_text(const FlowRecords &records) {
  return joined_text(flow_table_pieces(records));
}

std::string reach_values_text(const char *header, const std::vector<ReachValue> &values) {
  return joined_text(reach_values_pieces(header, values));
}
