/*
 * Swaps entries of the system call table for counting wrappers that can make one chosen call fail.
 * The constructor saves the table and then installs a wrapper in each listed slot. A wrapper asks
 * next() whether its call is the armed one, and either forwards to the saved entry or reports the
 * armed error in the way that call reports failures. The wrappers are plain functions, so they
 * reach the injector through one file-wide pointer, which the constructor sets and the destructor
 * clears.
 */
#include "fault_injection.h"

#include <errno.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <type_traits>

namespace tagsplice::testing_support {
namespace {

FaultInjector* current = nullptr;

// How a call reports its failure.
enum class Failure {
  kMinusOne,      // returns -1 (or MAP_FAILED) and sets errno
  kReturnsError,  // returns the error number (posix_fallocate)
  kAfterCall,     // does its work, then says -1 (close: the descriptor goes)
};

template <auto Slot, Failure How, typename Type = decltype(Slot)>
struct Counting;

// R and A are deduced from the slot's type, so call() has exactly the signature the table expects.
// Slot is part of the type, so two entries with the same signature still get separate names and
// functions.
template <auto Slot, Failure How, typename R, typename... A>
struct Counting<Slot, How, R (*SystemCalls::*)(A...)> {
  static inline const char* name = "";

  static R call(A... args) {
    FaultInjector& injector = *current;
    const auto real = injector.real().*Slot;
    if constexpr (How == Failure::kAfterCall) {
      // The real call runs even when a failure is due, so an injected close error does not leak
      // the descriptor.
      const R result = real(args...);
      if (!injector.next(name)) return result;
      // Set last, because the real call may itself have changed errno.
      errno = injector.error();
      return R(-1);
    } else {
      if (!injector.next(name)) return real(args...);
      if constexpr (How == Failure::kReturnsError) {
        return injector.error();
      } else {
        errno = injector.error();
        if constexpr (std::is_pointer_v<R>) {
          return reinterpret_cast<R>(static_cast<intptr_t>(-1));
        } else {
          return R(-1);
        }
      }
    }
  }
};

template <auto Slot, Failure How = Failure::kMinusOne>
void count(SystemCalls& calls, const char* name) {
  Counting<Slot, How>::name = name;
  calls.*Slot = &Counting<Slot, How>::call;
}

void countEveryCall(SystemCalls& calls) {
  count<&SystemCalls::open>(calls, "open");
  count<&SystemCalls::openAt>(calls, "openAt");
  count<&SystemCalls::fstat>(calls, "fstat");
  count<&SystemCalls::fstatAt>(calls, "fstatAt");
  count<&SystemCalls::readLinkAt>(calls, "readLinkAt");
  count<&SystemCalls::access>(calls, "access");
  count<&SystemCalls::flock>(calls, "flock");
  count<&SystemCalls::close, Failure::kAfterCall>(calls, "close");
  count<&SystemCalls::mmap>(calls, "mmap");
  count<&SystemCalls::munmap, Failure::kAfterCall>(calls, "munmap");
  count<&SystemCalls::pread>(calls, "pread");
  count<&SystemCalls::writev>(calls, "writev");
  count<&SystemCalls::pwritev>(calls, "pwritev");
  count<&SystemCalls::ftruncate>(calls, "ftruncate");
  count<&SystemCalls::fallocate>(calls, "fallocate");
  count<&SystemCalls::posixFallocate, Failure::kReturnsError>(calls,
                                                              "posixFallocate");
  count<&SystemCalls::fsync>(calls, "fsync");
  count<&SystemCalls::linkAt>(calls, "linkAt");
  count<&SystemCalls::renameAt>(calls, "renameAt");
  count<&SystemCalls::unlinkAt>(calls, "unlinkAt");
  count<&SystemCalls::fchown>(calls, "fchown");
  count<&SystemCalls::fchmod>(calls, "fchmod");
  count<&SystemCalls::flistxattr>(calls, "flistxattr");
  count<&SystemCalls::fgetxattr>(calls, "fgetxattr");
  count<&SystemCalls::fsetxattr>(calls, "fsetxattr");
  count<&SystemCalls::fremovexattr>(calls, "fremovexattr");
  count<&SystemCalls::getInodeFlags>(calls, "getInodeFlags");
  count<&SystemCalls::setInodeFlags>(calls, "setInodeFlags");
  count<&SystemCalls::clockGettime>(calls, "clockGettime");
  count<&SystemCalls::nanosleep>(calls, "nanosleep");
  count<&SystemCalls::getRandom>(calls, "getRandom");
}

}  // namespace

// saved_ is copied before the wrappers go in; otherwise real() would hand a wrapper back to itself
// and recurse without end.
FaultInjector::FaultInjector() : saved_(systemCalls()) {
  current = this;
  countEveryCall(systemCalls());
}

FaultInjector::~FaultInjector() {
  // The table goes back before the pointer is cleared, so a call made in between does not find it
  // null.
  systemCalls() = saved_;
  current = nullptr;
}

void FaultInjector::arm(int failAt, int error) {
  trace_.clear();
  failAt_ = failAt;
  error_ = error;
}

bool FaultInjector::next(const char* name) {
  // The save's head copy calls from a thread of its own.
  std::lock_guard<std::mutex> lock(mutex_);
  trace_.push_back(name);
  // The size after the push is this call's number, counted from 1. After arm(2, EIO), the first
  // call gives 1 and passes, the second gives 2 and fails, and the third passes again. With
  // failAt_ at 0 nothing matches.
  return static_cast<int>(trace_.size()) == failAt_;
}

bool FaultInjector::writesOrAllocates(const std::string& name) {
  static const std::set<std::string> kSpaceCalls = {
      "open",    "openAt",    "mmap",      "writev",
      "pwritev", "ftruncate", "fallocate", "posixFallocate",
      "fsync",   "linkAt",    "renameAt",  "fsetxattr"};
  return kSpaceCalls.count(name) != 0;
}

}  // namespace tagsplice::testing_support
