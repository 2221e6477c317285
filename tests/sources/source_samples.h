// The shared samples as sources for the commands and libmarvot, each beside
// the tables that import writes of it, which are what reading the source
// directly must give.
#ifndef MARVOT_TESTS_SOURCES_SOURCE_SAMPLES_H_
#define MARVOT_TESTS_SOURCES_SOURCE_SAMPLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct SourceSample {
  const char *name;
  const char *source;  // under the samples folder
  bool wide_ids;       // ids beyond 32 bits: the imported table is read with --ids 64
  bool has_areas;
};

// Every shared sample, each format and each way of giving a source (a
// file, a File Geodatabase, a distribution folder, a folder of tables).
extern const SourceSample kSourceSamples[];
extern const size_t kSourceSampleCount;

// The folder of the shared samples; empty when this machine has none.
std::string samples_folder();

// The path of a sample's source.
std::string source_path(const SourceSample &sample);

// Imports the sample into `dir`/imported with the program; fails the test
// when import does not succeed. Returns the folder, ending in '/'.
std::string import_sample(const ScratchDir &dir, const SourceSample &sample);

// The outlets of a flow table's text: the reaches (not 0) that no 709 or
// 714 link leaves for a real reach, ascending.
std::vector<int64_t> outlets_of(const std::string &dflow_text);

// Every reach (not 0) of a flow table's text, ascending.
std::vector<int64_t> reaches_of(const std::string &dflow_text);

#endif  // MARVOT_TESTS_SOURCES_SOURCE_SAMPLES_H_
