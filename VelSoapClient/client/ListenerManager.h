#pragma once
// Registry of listener pointers, ordered by pointer value.
//
// Host threads add and remove listeners while the creator thread calls them,
// so the set has its own lock, never held while a listener runs: a listener
// may add or remove listeners, itself included. A walk calls the listeners
// registered when it began, each only if it is still registered when its
// turn comes. removeListener on any thread but the one calling that listener
// returns only once the call has returned, so the host may delete a listener
// as soon as removeListener returns (a listener must therefore not wait for a
// thread that removes it). On the calling thread itself it does not wait.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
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
    std::unique_lock<std::mutex> guard(m_listenerLock);
    const bool removed = m_listeners.erase(listener) != 0;
    const std::thread::id self = std::this_thread::get_id();
    m_callEnded.wait(guard, [&] {
      return std::none_of(m_calls.begin(), m_calls.end(),
                          [&](const Call& call) { return call.first == listener && call.second != self; });
    });
    return removed;
  }

  // Calls fn(listener) once per listener, in the set's order.
  template <typename Fn>
  void forEachListener(Fn&& fn) {
    for (Listener* listener : listenerSnapshot()) {
      if (!beginCall(listener)) continue;
      const CallScope running{*this, listener};
      fn(listener);
    }
  }

 protected:
  std::set<Listener*> m_listeners;

 private:
  // A listener call in progress and the thread making it.
  using Call = std::pair<Listener*, std::thread::id>;

  // Ends the call also when the listener throws.
  struct CallScope {
    ListenerManager& registry;
    Listener* listener;
    ~CallScope() { registry.endCall(listener); }
  };

  std::vector<Listener*> listenerSnapshot() const {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    return {m_listeners.begin(), m_listeners.end()};
  }

  bool beginCall(Listener* listener) {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    if (m_listeners.count(listener) == 0) return false;
    m_calls.emplace_back(listener, std::this_thread::get_id());
    return true;
  }

  void endCall(Listener* listener) {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    const auto call = std::find(m_calls.begin(), m_calls.end(), Call(listener, std::this_thread::get_id()));
    if (call != m_calls.end()) m_calls.erase(call);
    m_callEnded.notify_all();
  }

  mutable std::mutex m_listenerLock;
  std::condition_variable m_callEnded;
  std::vector<Call> m_calls;  // nested walks may call one listener more than once
};
