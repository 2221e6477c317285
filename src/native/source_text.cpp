// The tables that import writes of a native source, as text: the flow
// table and the tables of one value per reach, so that every reader of a
// source (the commands, libmarvot) reads exactly what import would write.
#include <charconv>

#include "native/native.h"

namespace {

void put_number(std::string &text, int64_t value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void put_number(std::string &text, double value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

std::string flow_table_text(const FlowRecords &records) {
  std::string text = "from_id,to_id,branch_level,flow_code\r\n";
  text.reserve(text.size() + static_cast<size_t>(records.count) * 26);
  for (size_t i = 0; i < static_cast<size_t>(records.count); ++i) {
    put_number(text, records.from_id[i]);
    text += ',';
    put_number(text, records.to_id[i]);
    text += ',';
    put_number(text, static_cast<int64_t>(records.branch_level[i]));
    text += ',';
    put_number(text, static_cast<int64_t>(records.flow_code[i]));
    text += "\r\n";
  }
  return text;
}

std::string reach_values_text(const char *header, const std::vector<ReachValue> &values) {
  std::string text = header;
  text += "\r\n";
  text.reserve(text.size() + values.size() * 24);
  for (const ReachValue &v : values) {
    put_number(text, v.id);
    text += ',';
    put_number(text, v.value);
    text += "\r\n";
  }
  return text;
}
