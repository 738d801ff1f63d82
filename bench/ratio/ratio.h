// Interleaved measurement for the ratio drivers: every round runs each
// variant once, in an order that rotates from round to round, and takes the
// CPU time of the thread that ran it, so that a noisy machine slows all
// variants alike. Each variant runs on a thread of its own, one at a time:
// the allocator gives every thread its own arena, so a variant pays for its
// own frees and the heap another one left behind is not charged to it (in
// the client, too, answers are read on a thread of their own). The threads
// share one processor, so that no variant starts on caches colder than the
// others'.
#ifndef VSC_BENCH_RATIO_RATIO_H
#define VSC_BENCH_RATIO_RATIO_H

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsc::ratiobench {

inline double threadCpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

struct Variant {
  std::string name;
  std::function<bool()> run;  // one message; false when it failed
  std::vector<double> micros;
};

// A thread that runs one call at a time for the caller and waits for it.
class Runner {
 public:
  Runner() : thread_([this] { loop(); }) {}
  ~Runner() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Runner(const Runner &) = delete;
  Runner &operator=(const Runner &) = delete;

  void pin(const cpu_set_t &cpus) { pthread_setaffinity_np(thread_.native_handle(), sizeof cpus, &cpus); }

  // Runs `run` on the thread; returns its result and sets `micros` to the
  // thread's CPU time for it.
  bool call(const std::function<bool()> &run, double &micros) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &run;
    wake_.notify_all();
    wake_.wait(lock, [this] { return job_ == nullptr; });
    micros = micros_;
    return ok_;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
      if (stop_) return;
      const double t0 = threadCpuMicros();
      ok_ = (*job_)();
      micros_ = threadCpuMicros() - t0;
      job_ = nullptr;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<bool()> *job_ = nullptr;
  bool ok_ = false, stop_ = false;
  double micros_ = 0;
  std::thread thread_;  // last: started once the rest is set up
};

// Runs `rounds` rounds after `warmUp` ones; false when a variant failed.
inline bool interleave(std::vector<Variant> &vs, int rounds, int warmUp = 2) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(std::max(0, sched_getcpu()), &one);
  std::vector<std::unique_ptr<Runner>> runners;
  for (std::size_t k = 0; k < vs.size(); ++k) {
    runners.push_back(std::make_unique<Runner>());
    runners.back()->pin(one);
  }
  for (int r = -warmUp; r < rounds; ++r)
    for (std::size_t k = 0; k < vs.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(r < 0 ? 0 : r)) % vs.size();
      double micros = 0;
      if (!runners[i]->call(vs[i].run, micros)) {
        std::fprintf(stderr, "%s failed\n", vs[i].name.c_str());
        return false;
      }
      if (r >= 0) vs[i].micros.push_back(micros);
    }
  return true;
}

// Median over the rounds of a / b, each pair from one round.
inline double roundRatio(const Variant &a, const Variant &b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.micros.size() && i < b.micros.size(); ++i) r.push_back(a.micros[i] / b.micros[i]);
  return median(r);
}

}  // namespace vsc::ratiobench

#endif  // VSC_BENCH_RATIO_RATIO_H
