// Interleaved measurement for the ratio drivers: every round runs each
// variant once, in an order that rotates from round to round, and takes the
// calling thread's CPU time, so that a noisy machine slows all variants alike.
#ifndef VSC_BENCH_RATIO_RATIO_H
#define VSC_BENCH_RATIO_RATIO_H

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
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

// Runs `rounds` rounds after `warmUp` ones; false when a variant failed.
inline bool interleave(std::vector<Variant> &vs, int rounds, int warmUp = 2) {
  for (int r = -warmUp; r < rounds; ++r)
    for (std::size_t k = 0; k < vs.size(); ++k) {
      Variant &v = vs[(k + static_cast<std::size_t>(r < 0 ? 0 : r)) % vs.size()];
      const double t0 = threadCpuMicros();
      if (!v.run()) {
        std::fprintf(stderr, "%s failed\n", v.name.c_str());
        return false;
      }
      if (r >= 0) v.micros.push_back(threadCpuMicros() - t0);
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
