#include "fault_support.h"

#include <sys/wait.h>
#include <unistd.h>

std::string representative_table() {
  std::string t = "from_id,to_id,branch_level,flow_code\r\n";
  const auto add = [&t](int32_t from, int32_t to, int32_t level, int32_t code) {
    t += std::to_string(from) + "," + std::to_string(to) + "," + std::to_string(level) + "," +
         std::to_string(code) + "\r\n";
  };
  for (int32_t i = 1; i < 200; ++i) add(i, i + 1, 0, 709);
  for (int32_t i = 10; i < 200; i += 10) {
    add(1000 + i, i, 1, 709);
    add(2000 + i, 1000 + i, 1, 709);
  }
  t += "77,78\r\n";  // too few fields: skipped and counted
  for (int32_t i = 15; i < 190; i += 30) {
    add(i, 3000 + i, 1, 714);
    add(3000 + i, i + 3, 1, 709);
  }
  return t;
}

std::string chain_table(int32_t reaches) {
  std::string t = "from_id,to_id,branch_level,flow_code\r\n";
  for (int32_t r = 1; r < reaches; ++r)
    t += std::to_string(r) + "," + std::to_string(r + 1) + ",0,709\r\n";
  return t;
}

int in_child(const std::function<int()> &body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool built_with_asan() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
