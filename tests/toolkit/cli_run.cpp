/*
 * Quotes the program and its arguments into one shell command, runs it with empty input, then
 * reads back the two captured streams and the exit status.
 */
#include "cli_run.h"

#include <sys/wait.h>

#include <cstdlib>

namespace {

std::string shell_quoted(const std::string &arg) {
  std::string out = "'";
  for (char c : arg) {
    // A quote cannot be escaped inside single quotes, so a'b becomes 'a'\''b': close, escaped
    // quote, reopen.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

CliRun run_cli(const ScratchDir &dir, const std::vector<std::string> &args) {
  std::string command = shell_quoted(MARVOT_CLI);
  for (const std::string &arg : args) command += " " + shell_quoted(arg);
  const std::string out = dir.path + "cli.stdout";
  const std::string err = dir.path + "cli.stderr";
  command += " </dev/null >" + shell_quoted(out) + " 2>" + shell_quoted(err);
  const int raw = std::system(command.c_str());
  CliRun run;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}
