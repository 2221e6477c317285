// Helpers shared by the tests: scratch folders, files, flow tables and calls.
#ifndef MARVOT_TESTS_TEST_SUPPORT_H_
#define MARVOT_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "run_state.h"

// A fresh folder under the system's temporary folder, removed afterwards.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  std::string path;  // ends in '/'
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// Each "\n" of `text` as "\r\n": what a text stream puts on disk.
std::string crlf(const std::string &text);

// One link as the tests write it: from, to, branch level, flow code.
struct Link {
  int32_t from;
  int32_t to;
  int32_t level;
  int32_t code;
};

bool operator==(const Link &a, const Link &b);
void PrintTo(const Link &l, std::ostream *os);

// A dflow.txt with its header and one line per link, CR LF line ends.
std::string flow_file(const std::vector<Link> &links);

// What one call wrote.
struct CallResult {
  int32_t status;
  std::string messages;  // the message file, as on disk
  std::string results;   // results.txt, as on disk
};

// Writes `links` as dir/net/dflow.txt and calls drainnavigation with the
// given checks and start (CU "t", ViewName "net/").
CallResult run_call(const ScratchDir &dir, const std::vector<Link> &links,
                    const std::string &checks, const std::string &start);

// The reaches of a results file after its header, in order.
std::vector<ReachId> result_reaches(const std::string &results);

// The request that run_call sends.
std::string request_for(const ScratchDir &dir, const std::string &checks,
                        const std::string &start);

// Sets an environment variable; an empty value removes it.
void set_environment(const char *name, const std::string &value);

// Storage failure on demand: when 0 or more, that many allocations succeed
// and the next one throws std::bad_alloc; -1 never fails.
extern long allocations_until_failure;

#endif  // MARVOT_TESTS_TEST_SUPPORT_H_
