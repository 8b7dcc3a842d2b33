// Independent tasks run at once, one thread each.
#ifndef TAGSPLICE_BASE_SIDE_BY_SIDE_H_
#define TAGSPLICE_BASE_SIDE_BY_SIDE_H_

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tagsplice {

// Calls task(k) for every k below `count`: the calling thread runs task(0)
// while each other task runs on a thread of its own; where no more threads
// are to be had, the calling thread runs the rest in turn. Returns once
// every task has returned. The tasks must not touch each other's data.
template <typename Task>
void sideBySide(size_t count, Task&& task) {
  std::vector<std::thread> threads;
  size_t k = 1;
  for (; k < count; ++k) {
    try {
      threads.emplace_back([&task, k] { task(k); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (count > 0) task(0);
  for (; k < count; ++k) task(k);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace tagsplice

#endif  // TAGSPLICE_BASE_SIDE_BY_SIDE_H_
