// What the native tests share: the shared samples' folder, a layer's
// attributes read through GDAL as the test's own view of a sample, and the
// imported flow table read back.
#ifndef MARVOT_TESTS_NATIVE_NATIVE_SUPPORT_H_
#define MARVOT_TESTS_NATIVE_NATIVE_SUPPORT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The folder of the shared samples; empty when this machine has none.
std::string samples_folder();

// One feature's attributes: field name in lower case to its text ("" for null).
using Attributes = std::map<std::string, std::string>;

// Every feature of layer `layer` (the first when empty) of the source at
// `path`, read through GDAL. Fails the test when it cannot be read.
std::vector<Attributes> attributes_of(const std::string &path, const std::string &layer = "");

// An attribute as an integer id, exact to 2^53 for Real fields; 0 for "".
int64_t id_of(const Attributes &row, const std::string &field);

// One link of an imported flow table.
struct ImportedLink {
  int64_t from, to;
  int32_t level, code;
  bool operator<(const ImportedLink &o) const {
    return from != o.from ? from < o.from : to != o.to ? to < o.to : level < o.level;
  }
};

// The links of a dflow.txt, after its header line.
std::vector<ImportedLink> links_of(const std::string &dflow_text);

#endif  // MARVOT_TESTS_NATIVE_NATIVE_SUPPORT_H_
