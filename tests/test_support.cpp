/*
 * Gives a test a private folder to run drainnavigation in and reads back what the call left there.
 * run_call lays the table, sends the request and collects the status, the message file and the
 * results; the paths it writes and reads must agree with the fields that request_for composes. The
 * ScratchDir has to outlive the call, as its destructor deletes these files.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "marvot_navigate.h"

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvot-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern + "/";
}

ScratchDir::~ScratchDir() {
  // Takes a failed removal, so that the destructor does not throw for it.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string &path, const std::string &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void set_environment(const char *name, const std::string &value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
#endif
}

bool file_exists(const std::string &path) { return std::filesystem::exists(path); }

std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool operator==(const Link &a, const Link &b) {
  return a.from == b.from && a.to == b.to && a.level == b.level && a.code == b.code;
}

void PrintTo(const Link &l, std::ostream *os) {
  *os << l.from << "->" << l.to << " (" << l.code << ", " << l.level << ")";
}

std::string flow_file(const std::vector<Link> &links) {
  std::string text = "from_id,to_id,branch_level,flow_code\r\n";
  for (const Link &l : links) {
    text += std::to_string(l.from) + "," + std::to_string(l.to) + "," +
            std::to_string(l.level) + "," + std::to_string(l.code) + "\r\n";
  }
  return text;
}

std::string request_for(const ScratchDir &dir, const std::string &checks,
                        const std::string &start) {
  // Checks N01 and start 12 give N01`12`t`net/`data` followed by the folder's path.
  return checks + "`" + start + "`t`net/`data`" + dir.path;
}

CallResult run_call(const ScratchDir &dir, const std::vector<Link> &links,
                    const std::string &checks, const std::string &start) {
  write_file(dir.path + "net/dflow.txt", flow_file(links));
  CallResult r;
  // The temporary request string lives until this whole expression ends, so its c_str() stays
  // valid throughout the call.
  r.status = drainnavigation(request_for(dir, checks, start).c_str());
  r.messages = read_file(dir.path + "t.out");
  r.results = read_file(dir.path + "net/results.txt");
  return r;
}

// getline leaves the CR on each line and stol stops at it, so "12\r" gives 12.
std::vector<ReachId> result_reaches(const std::string &results) {
  std::vector<ReachId> reaches;
  std::istringstream in(results);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) reaches.push_back(static_cast<ReachId>(std::stol(line)));
  return reaches;
}
