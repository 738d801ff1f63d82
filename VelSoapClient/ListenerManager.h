#pragma once
// Registry of listener pointers, ordered by pointer value.
//
// Host threads add and remove listeners while the creator thread walks them,
// so the set has its own lock; callers walk a copy taken under it and call
// the listeners without holding it, so a listener may add or remove listeners.

#include <mutex>
#include <set>
#include <vector>

template <typename Listener>
class ListenerManager {
 public:
  // False when the pointer is already registered.
  bool addListener(Listener* listener) {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    return m_listeners.insert(listener).second;
  }

  // True when a registered pointer was removed.
  bool removeListener(Listener* listener) {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    return m_listeners.erase(listener) != 0;
  }

  std::vector<Listener*> listenerSnapshot() const {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    return {m_listeners.begin(), m_listeners.end()};
  }

  // Calls fn(listener) once per listener, in the set's order.
  template <typename Fn>
  void forEachListener(Fn&& fn) const {
    for (Listener* listener : listenerSnapshot()) fn(listener);
  }

 protected:
  std::set<Listener*> m_listeners;

 private:
  mutable std::mutex m_listenerLock;
};
