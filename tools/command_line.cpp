// Option reading and usage messages shared by the program's commands.
#include <cerrno>
#include <cstring>

#include "toolkit.h"

// Splits a command's words into options and values, and words the messages that go to standard
// error. The three take functions build on one another: take_option tests one name,
// take_any_option tries a list of names, and take_command_option turns what is left over into a
// usage error. The message functions return the exit status that goes with their message, so a
// caller can print and return in one statement.
int take_option(int argc, char **argv, int &i, const char *name, std::string &value) {
  const char *arg = argv[i];
  const size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0) return 0;
  if (arg[length] == '=') {
    value = arg + length + 1;
    return 1;
  }
  // With name "--out", the word "--output" has 'p' after the prefix and is left for another name
  // to match.
  if (arg[length] != '\0') return 0;  // a longer option that shares the prefix
  if (i + 1 >= argc) return -1;
  // Moving i onto the value makes the caller's own ++i pass both words.
  value = argv[++i];
  return 1;
}

int take_any_option(int argc, char **argv, int &i, std::span<const char *const> names,
                    std::string &name, std::string &value) {
  for (const char *option : names) {
    const int took = take_option(argc, argv, i, option, value);
    if (took != 0) {
      // Set for -1 as well, so that the caller can say which option lacks its value.
      name = option;
      return took;
    }
  }
  return 0;
}

bool take_command_option(const char *command, int argc, char **argv, int &i,
                         std::span<const char *const> names, std::string &name, std::string &value) {
  const std::string arg = argv[i];
  const int took = take_any_option(argc, argv, i, names, name, value);
  if (took == 1) return true;
  if (took == -1) usage_error(command, name + " needs a value");
  else if (!arg.empty() && arg[0] == '-') usage_error(command, "unknown option " + arg);
  else usage_error(command, "unexpected argument " + quoted(arg));
  return false;
}

int usage_error(const char *command, const std::string &what) {
  std::fprintf(stderr, "marvot-navigate %s: %s\n", command, what.c_str());
  std::fprintf(stderr, "Try 'marvot-navigate %s --help'.\n", command);
  return kUsageError;
}

int trouble(const char *command, const std::string &what) {
  std::fprintf(stderr, "marvot-navigate %s: %s\n", command, what.c_str());
  return kTrouble;
}


int print_to_stdout(const char *command, const char *text) {
  // Cleared so that a reason left by an earlier call is not reported for this write.
  errno = 0;
  std::fputs(text, stdout);
  int reason = std::ferror(stdout) != 0 ? errno : 0;
  // Short text may sit in the buffer until here, so a full disk can first show at the flush; a
  // reason from fputs is kept over this one.
  if (std::fflush(stdout) != 0 && reason == 0) reason = errno;
  if (reason == 0 && std::ferror(stdout) == 0) return 0;
  const std::string why = std::string("cannot write standard output: ") +
                          system_error_text(reason != 0 ? reason : EIO);
  if (command == nullptr) {
    std::fprintf(stderr, "marvot-navigate: %s\n", why.c_str());
    return kTrouble;
  }
  return trouble(command, why);
}

std::string cannot(const char *verb, const char *role, const std::string &path, int error) {
  return std::string("cannot ") + verb + " the " + role + " " + path + ": " +
         system_error_text(error != 0 ? error : EISDIR);
}
