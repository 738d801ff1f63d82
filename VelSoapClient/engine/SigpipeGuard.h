#pragma once
// Keeps a write to a connection the peer has reset from killing the host.
//
// The TLS library writes with plain write(), which raises SIGPIPE on such a
// connection, and its default action ends the process. For as long as a
// guard lives, SIGPIPE is blocked on the calling thread; one raised meanwhile
// is taken off again before the thread's own mask comes back, unless one was
// already pending before (that one is the host's). The write itself then
// fails with EPIPE and the request with an engine error. Guards nest.

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace vsc {

class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&m_sigpipe);
    sigaddset(&m_sigpipe, SIGPIPE);
    m_wasPending = pending();
    pthread_sigmask(SIG_BLOCK, &m_sigpipe, &m_previous);
  }
  ~SigpipeGuard() {
    if (!m_wasPending && pending()) {
      const timespec none{0, 0};
      while (sigtimedwait(&m_sigpipe, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  static bool pending() {
    sigset_t set;
    sigemptyset(&set);
    return sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
  }

  sigset_t m_sigpipe;
  sigset_t m_previous;
  bool m_wasPending = false;
};

}  // namespace vsc
