// The tables that import writes of a native source, as text: the flow
// table and the tables of one value per reach, so that every reader of a
// source (the commands, libmarvot) reads exactly what import would write.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/short_decimal.h"
#include "native/native.h"
#include "output/ordered_blocks.h"
#include "platform/platform.h"

namespace {

// The longest forms: an int64 takes 20 characters, a double's shortest 24.
constexpr size_t kIdBytes = 20, kCodeBytes = 11, kValueBytes = 24;

char *put_number(char *at, int64_t value) { return std::to_chars(at, at + kIdBytes, value).ptr; }

char *put_number(char *at, int32_t value) { return std::to_chars(at, at + kCodeBytes, value).ptr; }

char *put_number(char *at, double value) { return put_shortest(at, value); }

char *put_line_end(char *at) {
  at[0] = '\r';
  at[1] = '\n';
  return at + 2;
}

// Rows in a slice of a table's text: enough that a slice is worth a
// thread's turn, few enough that the slices being formatted and written at
// once stay small beside the table.
constexpr size_t kRowsASlice = 1 << 14;

// A table's text: its header line and its rows, each row at most
// `most_bytes_a_row` long, formatted a slice at a time by `put_rows`.
struct TableFormat {
  std::string header;
  size_t count = 0, most_bytes_a_row = 0;
  // Writes rows [begin, end) at `at`; returns the end of what it wrote.
  std::function<char *(char *at, size_t begin, size_t end)> put_rows;

  size_t slices() const { return (count + kRowsASlice - 1) / kRowsASlice; }
  size_t most_bytes_a_slice() const { return kRowsASlice * most_bytes_a_row; }
  // Slice `k` formatted at `at`, which has room for most_bytes_a_slice;
  // returns its size.
  size_t put_slice(char *at, size_t k) const {
    const size_t begin = k * kRowsASlice, end = std::min(count, begin + kRowsASlice);
    return static_cast<size_t>(put_rows(at, begin, end) - at);
  }
};

// The format of a row-by-row `put_row(at, i)`.
template <class PutRow>
TableFormat table_format(std::string header, size_t count, size_t most_bytes_a_row, PutRow put_row) {
  TableFormat format{std::move(header), count, most_bytes_a_row, nullptr};
  format.put_rows = [put_row](char *at, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) at = put_row(at, i);
    return at;
  };
  return format;
}

TableFormat flow_table_format(const FlowRecords &records) {
  return table_format("from_id,to_id,branch_level,flow_code\r\n", static_cast<size_t>(records.count),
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

TableFormat reach_values_format(const char *header, const std::vector<ReachValue> &values) {
  return table_format(std::string(header) + "\r\n", values.size(), kIdBytes + kValueBytes + 3,
                      [&values](char *at, size_t i) {
                        at = put_number(at, values[i].id);
                        *at++ = ',';
                        at = put_number(at, values[i].value);
                        return put_line_end(at);
                      });
}

// The table's text in slices formatted on the threads, each slice into a
// piece of its own after the header's piece: the same text as one pass
// writes, in a fraction of the time on a large table. A piece is sized for
// its longest rows and left uninitialized, so only the bytes written take
// memory.
TextPieces table_pieces(const TableFormat &format) {
  const size_t slices = format.slices();
  TextPieces pieces(slices + 1);
  pieces[0] = text_piece(format.header);
  run_parallel(worker_count(), slices, [&](size_t k) {
    TextPiece &piece = pieces[k + 1];
    const size_t rows = std::min(format.count - k * kRowsASlice, kRowsASlice);
    piece.bytes = uninitialized_array<char>(rows * format.most_bytes_a_row);
    piece.size = format.put_slice(piece.bytes.get(), k);
  });
  return pieces;
}

}  // namespace

bool write_tables(const std::vector<TableToWrite> &tables) {
  std::vector<TableFormat> formats;
  formats.reserve(tables.size());
  for (const TableToWrite &table : tables)
    formats.push_back(table.values != nullptr ? reach_values_format(table.header, *table.values)
                                              : flow_table_format(*table.records));
  std::vector<BlockStream> texts;
  bool all = true;
  for (size_t t = 0; t < tables.size(); ++t) {
    const TableFormat &format = formats[t];
    TextSink *sink = tables[t].sink;
    // The header first: the slices follow it. A sink that refuses it is
    // given nothing more.
    const bool header = sink->write(format.header.data(), format.header.size());
    all = all && header;
    texts.push_back({header ? format.slices() : 0, format.most_bytes_a_slice(),
                     [&format](char *at, size_t k) { return at + format.put_slice(at, k); },
                     [sink](const char *bytes, size_t size) { return sink->write(bytes, size); }, nullptr});
  }
  const int workers = std::max(1, worker_count());
  // A buffer for each formatting thread and two for each table waiting its
  // turn, and one thread more than the formatting wants: the writers wait
  // on the system while others format.
  return write_ordered_blocks(texts, workers + 1, static_cast<size_t>(workers) + 2 * tables.size()) && all;
}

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
  return table_pieces(flow_table_format(records));
}

TextPieces reach_values_pieces(const char *header, const std::vector<ReachValue> &values) {
  return table_pieces(reach_values_format(header, values));
}

std::string flow_table_text(const FlowRecords &records) {
  return joined_text(flow_table_pieces(records));
}

std::string reach_values_text(const char *header, const std::vector<ReachValue> &values) {
  return joined_text(reach_values_pieces(header, values));
}
