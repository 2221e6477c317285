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

// What the threads of write_tables share: the slices in the order they
// are formatted, the buffers they are formatted into, and for each table
// the slices formatted and not yet written.
struct Streaming {
  struct Slice {
    size_t table, index;
  };
  struct Formatted {
    char *bytes = nullptr;  // nullptr until formatted
    size_t size = 0;
  };
  struct Table {
    const TableFormat *format;
    TextSink *sink;
    std::vector<Formatted> slices;
    size_t written = 0;     // slices handed to the sink
    bool writing = false;   // a thread is handing one over
    bool failed = false;    // the sink refused a piece: the rest are dropped
  };

  ThreadGate gate;  // the platform's lock: the Windows builds have no std::mutex
  std::vector<Table> tables;
  std::vector<Slice> order;
  size_t claimed = 0;                 // slices of `order` taken by a formatter
  std::vector<char *> free_buffers;
  size_t unwritten = 0;               // slices not yet handed over or dropped

  // A table whose next slice is formatted and that no thread hands over; -1 for none.
  int ready_table() const {
    for (size_t t = 0; t < tables.size(); ++t) {
      const Table &table = tables[t];
      if (!table.writing && table.written < table.slices.size() &&
          table.slices[table.written].bytes != nullptr)
        return static_cast<int>(t);
    }
    return -1;
  }

  // Works until every slice is handed over: hands over a formatted slice
  // where one is next in its table, else formats the next slice into a
  // free buffer, else waits. A thread that formats holds a buffer before
  // it takes a slice, so that the lowest slice not yet handed over of
  // every table always has one, and handing over never waits for
  // formatting: any count of threads finishes.
  void work() {
    GateHold lock(gate);
    for (;;) {
      if (unwritten == 0) return;
      if (const int t = ready_table(); t >= 0) {
        Table &table = tables[static_cast<size_t>(t)];
        table.writing = true;
        Formatted piece = table.slices[table.written];
        lock.release();
        const bool taken = table.failed || table.sink->write(piece.bytes, piece.size);
        lock.retake();
        if (!taken) table.failed = true;
        table.slices[table.written] = Formatted{};
        ++table.written;
        table.writing = false;
        free_buffers.push_back(piece.bytes);
        --unwritten;
        gate.wake_all();
        continue;
      }
      if (claimed < order.size() && !free_buffers.empty()) {
        char *buffer = free_buffers.back();
        free_buffers.pop_back();
        const Slice slice = order[claimed++];
        Table &table = tables[slice.table];
        lock.release();
        const size_t size = table.format->put_slice(buffer, slice.index);
        lock.retake();
        table.slices[slice.index] = Formatted{buffer, size};
        gate.wake_all();
        continue;
      }
      gate.wait();
    }
  }
};

}  // namespace

bool write_tables(const std::vector<TableToWrite> &tables) {
  std::vector<TableFormat> formats;
  formats.reserve(tables.size());
  for (const TableToWrite &table : tables)
    formats.push_back(table.values != nullptr ? reach_values_format(table.header, *table.values)
                                              : flow_table_format(*table.records));
  Streaming streaming;
  size_t most_bytes = 1;
  for (size_t t = 0; t < tables.size(); ++t) {
    const TableFormat &format = formats[t];
    streaming.tables.push_back({&format, tables[t].sink, {}, 0, false, false});
    streaming.tables.back().slices.resize(format.slices());
    streaming.unwritten += format.slices();
    most_bytes = std::max(most_bytes, format.most_bytes_a_slice());
    // The header first: the slices follow it.
    if (!tables[t].sink->write(format.header.data(), format.header.size()))
      streaming.tables.back().failed = true;
  }
  // The tables' slices interleaved by their place in their table, so that
  // every table's writer has work from the first slices to the last.
  for (size_t t = 0; t < formats.size(); ++t)
    for (size_t k = 0; k < formats[t].slices(); ++k) streaming.order.push_back({t, k});
  std::stable_sort(streaming.order.begin(), streaming.order.end(),
                   [&formats](const Streaming::Slice &a, const Streaming::Slice &b) {
                     return (2 * a.index + 1) * formats[b.table].slices() <
                            (2 * b.index + 1) * formats[a.table].slices();
                   });
  const int workers = std::max(1, worker_count());
  // A buffer for each formatting thread and two for each table waiting
  // its turn: enough that neither the formatting nor the writers wait long.
  const size_t buffers = static_cast<size_t>(workers) + 2 * tables.size();
  std::vector<std::unique_ptr<char[]>> held;
  for (size_t b = 0; b < buffers; ++b) {
    held.push_back(uninitialized_array<char>(most_bytes));
    streaming.free_buffers.push_back(held.back().get());
  }
  // One thread more than the formatting wants: the writers wait on the
  // system while others format.
  run_parallel(workers + 1, static_cast<size_t>(workers + 1), [&streaming](size_t) { streaming.work(); });
  bool all = true;
  for (const Streaming::Table &table : streaming.tables) all = all && !table.failed;
  return all;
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
