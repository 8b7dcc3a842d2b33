// In-process fault injection for the POSIX file access: every entry of the
// table of system calls (system_calls.h) counted, and a chosen one failed.
#ifndef TAGSPLICE_TESTS_FAULT_INJECTION_H_
#define TAGSPLICE_TESTS_FAULT_INJECTION_H_

#include <mutex>
#include <string>
#include <vector>

#include "system_calls.h"

namespace tagsplice::testing_support {

// While it lives, every call through systemCalls() is counted and named,
// and the one armed fails with the error chosen; the table is put back as
// it was when it goes. One at a time.
class FaultInjector {
 public:
  FaultInjector();
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  // Starts the count again: call number `failAt` from now on (1 for the
  // next) fails with `error`; 0 fails none.
  void arm(int failAt, int error);

  // How many calls were made since the last arm().
  int calls() const { return static_cast<int>(trace_.size()); }

  // The names of those calls ("openAt", "fstat", ...), in order.
  const std::vector<std::string>& trace() const { return trace_; }

  // Whether the armed call was reached (and failed).
  bool fired() const { return failAt_ > 0 && calls() >= failAt_; }

  // Whether the call named `name` writes or reserves space, where "no space
  // left" is a failure it can meet.
  static bool writesOrAllocates(const std::string& name);

  // For the counting entries: true when this call (named `name`) is the
  // one to fail. Not for tests.
  bool next(const char* name);
  int error() const { return error_; }
  const SystemCalls& real() const { return saved_; }

 private:
  SystemCalls saved_;
  std::mutex mutex_;  // calls come from more than one thread
  std::vector<std::string> trace_;
  int failAt_ = 0;
  int error_ = 0;
};

}  // namespace tagsplice::testing_support

#endif  // TAGSPLICE_TESTS_FAULT_INJECTION_H_
