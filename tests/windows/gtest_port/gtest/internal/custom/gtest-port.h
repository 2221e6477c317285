// GoogleTest's port settings for the Windows test build. The win32-thread
// mingw-w64 compilers have no std::mutex, which GoogleTest's Notification
// (used only by its own thread tests) needs; this one waits on an atomic
// flag instead. Found ahead of GoogleTest's empty default of this header.
#ifndef MARVOT_TESTS_WINDOWS_GTEST_PORT_H_
#define MARVOT_TESTS_WINDOWS_GTEST_PORT_H_

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : notified_(false) {}
  Notification(const Notification &) = delete;
  Notification &operator=(const Notification &) = delete;
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_;
};

}  // namespace internal
}  // namespace testing

#endif  // MARVOT_TESTS_WINDOWS_GTEST_PORT_H_
