/*
 * Runs drainnavigation on links written to a scratch folder and gathers what it left there. The
 * table must be on disk before the call, since the request carries only the folder and the start,
 * not the links.
 */
#include "calls.h"

#include <sstream>

#include "files.h"
#include "marvot_navigate.h"

std::string request_for(const ScratchDir &dir, const std::string &checks,
                        const std::string &start) {
  return checks + "`" + start + "`t`net/`data`" + dir.path;
}

CallResult run_call(const ScratchDir &dir, const std::vector<Link> &links,
                    const std::string &checks, const std::string &start) {
  write_file(dir.path + "net/dflow.txt", flow_file(links));
  CallResult r;
  r.status = drainnavigation(request_for(dir, checks, start).c_str());
  r.messages = read_file(dir.path + "t.out");
  r.results = read_file(dir.path + "net/results.txt");
  return r;
}

std::vector<ReachId> result_reaches(const std::string &results) {
  std::vector<ReachId> reaches;
  std::istringstream in(results);
  std::string line;
  // Each later line must begin with a number, where std::stol stops reading.
  std::getline(in, line);  // header
  while (std::getline(in, line)) reaches.push_back(static_cast<ReachId>(std::stol(line)));
  return reaches;
}
