#pragma once
// Threads with small stacks, as many hosts give theirs: code that recurses
// once per byte of an answer overflows them long before any limit of the
// answer does.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace logintest {

constexpr std::size_t kSmallStack = 256 * 1024;

// Runs fn on a new thread with a stack of `bytes`, and waits for it.
void runOnStackOf(std::size_t bytes, const std::function<void()>& fn);

// While in force, every thread made without attributes of its own (each
// std::thread) gets a stack of `bytes`; 0 leaves the process's default.
class DefaultThreadStack {
 public:
  explicit DefaultThreadStack(std::size_t bytes);
  ~DefaultThreadStack() { restore(); }
  DefaultThreadStack(const DefaultThreadStack&) = delete;
  DefaultThreadStack& operator=(const DefaultThreadStack&) = delete;
  // Back to the default the process had.
  void restore();

 private:
  bool m_changed = false;
  pthread_attr_t m_previous{};
};

}  // namespace logintest
