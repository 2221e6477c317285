// The tables that import writes of a native source, as text: the flow
// table and the tables of one value per reach, so that every reader of a
// source (the commands, libmarvot) reads exactly what import would write.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "native/native.h"
#include "native/short_decimal.h"
#include "platform/platform.h"

namespace {

// The longest forms: an int64 takes 20 characters, a double's shortest 24.
constexpr size_t kIdBytes = 20, kCodeBytes = 11, kValueBytes = 24;

char *put_number(char *at, int64_t value) { return std::to_chars(at, at + kIdBytes, value).ptr; }

char *put_number(char *at, int32_t value) { return std::to_chars(at, at + kCodeBytes, value).ptr; }

char *put_number(char *at, double value) {
  if (char *end = put_short_decimal(at, value)) return end;
  return std::to_chars(at, at + kValueBytes, value).ptr;
}

char *put_line_end(char *at) {
  at[0] = '\r';
  at[1] = '\n';
  return at + 2;
}

// Rows [0, count) formatted by `put_row` in slices on the threads, each
// slice into a piece of its own after the `header` piece: the same text as
// one pass writes, in a fraction of the time on a large table, and never
// joined here, since a writer can write the pieces in turn. A piece is
// sized for its longest rows and left uninitialized, so only the bytes
// written take memory.
template <class PutRow>
TextPieces rows_pieces(const std::string &header, size_t count, size_t most_bytes_a_row, PutRow put_row) {
  constexpr size_t kRowsASlice = 1 << 16;
  const size_t slices = (count + kRowsASlice - 1) / kRowsASlice;
  TextPieces pieces(slices + 1);
  pieces[0] = text_piece(header);
  run_parallel(worker_count(), slices, [&](size_t k) {
    const size_t begin = k * kRowsASlice, end = std::min(count, begin + kRowsASlice);
    TextPiece &piece = pieces[k + 1];
    piece.bytes = uninitialized_array<char>((end - begin) * most_bytes_a_row);
    char *at = piece.bytes.get();
    for (size_t i = begin; i < end; ++i) at = put_row(at, i);
    piece.size = static_cast<size_t>(at - piece.bytes.get());
  });
  return pieces;
}

}  // namespace

TextPiece text_piece(const std::string &text) {
  TextPiece piece;
  piece.bytes = uninitialized_array<char>(text.size());
  std::memcpy(piece.bytes.get(), text.data(), text.size());
  piece.size = text.size();
  return piece;
}

std::string joined_text(const TextPieces &pieces) {
  size_t total = 0;
  for (const TextPiece &piece : pieces) total += piece.size;
  std::string text;
  text.reserve(total);
  for (const TextPiece &piece : pieces) text.append(piece.bytes.get(), piece.size);
  return text;
}

TextPieces flow_table_pieces(const FlowRecords &records) {
  return rows_pieces("from_id,to_id,branch_level,flow_code\r\n", static_cast<size_t>(records.count),
                     2 * kIdBytes + 2 * kCodeBytes + 5, [&records](char *at, size_t i) {
                       at = put_number(at, records.from_id[i]);
                       *at++ = ',';
                       at = put_number(at, records.to_id[i]);
                       *at++ = ',';
                       at = put_number(at, records.branch_level[i]);
                       *at++ = ',';
                       at = put_number(at, records.flow_code[i]);
                       return put_line_end(at);
                     });
}

TextPieces reach_values_pieces(const char *header, const std::vector<ReachValue> &values) {
  return rows_pieces(std::string(header) + "\r\n", values.size(), kIdBytes + kValueBytes + 3,
                     [&values](char *at, size_t i) {
                       at = put_number(at, values[i].id);
                       *at++ = ',';
                       at = put_number(at, values[i].value);
                       return put_line_end(at);
                     });
}

std::string flow_table_text(const FlowRecords &records) {
  return joined_text(flow_table_pieces(records));
}

std::string reach_values_text(const char *header, const std::vector<ReachValue> &values) {
  return joined_text(reach_values_pieces(header, values));
}
