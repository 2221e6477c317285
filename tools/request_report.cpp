// The one-request form of marvot-navigate: the call runs exactly as a host
// would run it, and the program then says on standard error what a status
// other than 0 means and what in the request looks like a slip.
#include <cstdlib>
#include <sys/stat.h>

#include "base/bits.h"
#include "entry/entry.h"
#include "flow/flow.h"
#include "marvot_navigate.h"
#include "toolkit.h"

namespace {

// What the exit handler needs when the library ends the process.
std::string g_table_path;
std::string g_message_path;
bool g_in_call = false;

void report_process_end() {
  if (!g_in_call) return;
  std::fprintf(stderr,
               "marvot-navigate: the flow table %s cannot be opened or holds no record; the "
               "message file %s tells why (status 1)\n",
               g_table_path.c_str(), g_message_path.c_str());
}

bool is_folder(const std::string &path) {
  struct stat info {};
  return stat(path.empty() ? "." : path.c_str(), &info) == 0 && (info.st_mode & S_IFDIR) != 0;
}

std::string folder_name(std::string_view dir) {
  return dir.empty() ? std::string("(the current folder)") : std::string(dir);
}

// True when the table holds a link from or to `reach`. Read only when the
// results look like those of a reach in no link, so a usual call costs
// nothing more.
bool table_names_reach(const std::string &table, ReachId reach) {
  ReaderPtr reader(open_reader(table));
  if (!reader) return true;  // nothing to say beyond what the call said
  LineView line;
  bool header = true;
  while (read_line(*reader, line)) {
    if (header) {
      header = false;
      continue;
    }
    FlowRecord r{};
    if (parse_flow_line(line.text, line.size, r) == 4 && (r.from_id == reach || r.to_id == reach))
      return true;
  }
  return false;
}

// True when the results file holds nothing but the start, at most once per
// walk (N03 empties the visited list, so it outputs the start again).
bool results_are_the_start_alone(const std::string &path, ReachId start) {
  ReaderPtr reader(open_reader(path));
  if (!reader) return false;
  LineView line;
  int lines = -1;
  while (read_line(*reader, line)) {
    if (++lines == 0) continue;  // the header
    if (lines > 4 || decimal_to_int(line.text, line.text + line.size) != start) return false;
  }
  return true;
}

// A start in no link outputs itself alone: the only case worth reading the
// table again for.
void warn_of_unknown_start(const std::string &table, ReachId start, const std::string &results) {
  if (results_are_the_start_alone(results, start) && !table_names_reach(table, start))
    std::fprintf(stderr, "marvot-navigate: warning: the start reach %d is in no link of %s\n",
                 start, table.c_str());
}

void report_status(int32_t status, const Request &request, bool split) {
  const std::string messages = split ? message_path(request) : std::string();
  switch (status) {
    case 2:
      std::fputs("marvot-navigate: the request has fewer than six fields separated by backticks;"
                 " see marvot-navigate --help (status 2)\n",
                 stderr);
      break;
    case 3:
      if (!is_folder(std::string(request.message_dir)))
        std::fprintf(stderr, "marvot-navigate: the message folder %s does not exist (status 3)\n",
                     folder_name(request.message_dir).c_str());
      else
        std::fprintf(stderr, "marvot-navigate: the message file %s cannot be created (status 3)\n",
                     messages.c_str());
      break;
    case 4:
      std::fprintf(stderr,
                   "marvot-navigate: the results file %sresults.txt cannot be created; see the "
                   "message file %s (status 4)\n",
                   data_prefix(request).c_str(), messages.c_str());
      break;
    case 5:
      std::fprintf(stderr, "marvot-navigate: out of memory; see the message file %s (status 5)\n",
                   messages.c_str());
      break;
    case 6:
      std::fprintf(stderr,
                   "marvot-navigate: a file could not be written or read in full; see the "
                   "message file %s (status 6)\n",
                   messages.c_str());
      break;
    case 7:
      std::fputs("marvot-navigate: the request names one file for two roles; see marvot-navigate"
                 " --help (status 7)\n",
                 stderr);
      break;
    default:
      std::fprintf(stderr, "marvot-navigate: the call returned %d\n", status);
      break;
  }
}

}  // namespace

int request_command(const char *text) {
  Request request;
  const bool split = split_request(text, request);
  bool walks = false;
  if (split) {
    walks = walks_named_in(request.checks) != 0;
    if (!walks)
      std::fprintf(stderr,
                   "marvot-navigate: warning: the checks field %s names no walk; the codes are "
                   "upper-case N01 to N04\n",
                   quoted(request.checks).c_str());
    g_table_path = data_prefix(request) + "dflow.txt";
    g_message_path = message_path(request);
    std::atexit(report_process_end);
  }
  g_in_call = split;
  const int32_t status = drainnavigation(text);
  g_in_call = false;
  if (status != 0) {
    report_status(status, request, split);
  } else if (walks) {
    const std::string_view reach = request.reach;
    warn_of_unknown_start(g_table_path, decimal_to_int(reach.data(), reach.data() + reach.size()),
                          data_prefix(request) + "results.txt");
  }
  return status;
}
