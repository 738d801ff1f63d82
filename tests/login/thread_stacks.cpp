#include "tests/login/thread_stacks.h"

#include <gtest/gtest.h>

namespace logintest {

void runOnStackOf(std::size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
      },
      const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attr);
  ASSERT_EQ(made, 0);
  pthread_join(thread, nullptr);
}

DefaultThreadStack::DefaultThreadStack(std::size_t bytes) {
  if (bytes == 0) return;
  EXPECT_EQ(pthread_getattr_default_np(&m_previous), 0);
  pthread_attr_t attr;
  EXPECT_EQ(pthread_getattr_default_np(&attr), 0);
  EXPECT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  m_changed = pthread_setattr_default_np(&attr) == 0;
  EXPECT_TRUE(m_changed);
  pthread_attr_destroy(&attr);
  if (!m_changed) pthread_attr_destroy(&m_previous);
}

void DefaultThreadStack::restore() {
  if (!m_changed) return;
  m_changed = false;
  EXPECT_EQ(pthread_setattr_default_np(&m_previous), 0);
  pthread_attr_destroy(&m_previous);
}

}  // namespace logintest
