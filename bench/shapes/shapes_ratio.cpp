// Reading contacts answers of every shape of tests/xml/answer_shapes.h, each
// at n and 10n items, with the plain answer of the larger one's byte size as
// the reference, interleaved message by message in one process (CPU time per
// message, as bench/ratio measures). n is chosen per shape so that the answer
// at 10n is about 8 MB. Prints each shape's times, then per shape
//   scaling shape_<name>_10x X      (time at 10n / at n: linear is 10)
//   ratio shape_<name>_vs_plain X   (time at 10n / the plain answer's)
//   goal shapes met | not met: ...  (every scaling <= 12, every ratio <= 10)
// A read that takes longer than the cap (3 s of CPU) would hold the run for
// minutes on a reader that is quadratic in the shape, so every answer is read
// once first in a child process that the cap ends; a shape stopped there is
// left out of the rounds, and its figures are lower bounds (">X"), or "?"
// when even n was stopped.
// Usage: vsc_shapes_ratio [rounds-factor] [cap-seconds] [megabytes]
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio/ratio.h"
#include "tests/xml/answer_shapes.h"
#include "tests/xml/operations.h"
#include "tests/xml/xml_io.h"

namespace {

using vsc::binding::xml::Context;
using namespace vsc::ratiobench;
using namespace vsc::xmltest;

const Operation &contactsReader() { return operation("get_non_presence_aware_contacts"); }

std::string answer(AnswerShape shape, long n) { return httpResponse(envelope(shapedContactsAnswer(shape, n))); }

// About the item count whose answer has `bytes` bytes: an item's size grows
// with the digits of its index, so the first guess is corrected once.
long itemsFor(AnswerShape shape, double bytes) {
  const double base = static_cast<double>(answer(shape, 0).size());
  long n = 20000;
  for (int step = 0; step < 2; ++step) {
    const double perItem = (static_cast<double>(answer(shape, n).size()) - base) / static_cast<double>(n);
    n = std::max(1L, std::lround((bytes - base) / perItem));
  }
  return n;
}

double processCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Probe {
  bool done = false;  // false: the cap ended it
  int error = 0;
  double seconds = 0;
};

// One read of `http` in a child process whose CPU time is capped.
Probe probe(const std::string &http, double cap) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return {};
  }
  if (pid == 0) {
    close(fd[0]);
    signal(SIGPROF, SIG_DFL);  // the cap ends the child
    itimerval limit{};
    limit.it_value.tv_sec = static_cast<time_t>(cap);
    limit.it_value.tv_usec = static_cast<suseconds_t>((cap - std::floor(cap)) * 1e6);
    setitimer(ITIMER_PROF, &limit, nullptr);
    Probe p;
    const double t0 = processCpuSeconds();
    {
      Context ctx;
      p.error = readResponse(ctx.get(), contactsReader(), http);
    }
    p.seconds = processCpuSeconds() - t0;
    p.done = true;
    const bool sent = write(fd[1], &p, sizeof p) == static_cast<ssize_t>(sizeof p);
    _exit(sent ? 0 : 1);
  }
  close(fd[1]);
  Probe p;
  ssize_t got;
  do got = read(fd[0], &p, sizeof p);
  while (got < 0 && errno == EINTR);
  close(fd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof p) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return p;
}

struct Result {
  std::string name;
  bool measured = false;
  double scaling = 0, vsPlain = 0;  // lower bounds when not measured (0: unknown)
};

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

std::string errorNote(const char *what, const Probe &p) {
  return p.done && p.error ? std::string(", ") + what + " refused with error " + std::to_string(p.error) : "";
}

Result measure(AnswerShape shape, int factor, double cap, double bytes) {
  Result res;
  res.name = shapeName(shape);
  const long n = std::max(1L, itemsFor(shape, bytes) / 10);
  const std::string small = answer(shape, n), large = answer(shape, 10 * n);
  const std::string plain = answer(AnswerShape::Plain, itemsFor(AnswerShape::Plain, static_cast<double>(large.size())));
  std::printf("%s: n %ld (%.2f MB) and 10n (%.2f MB), plain of %.2f MB\n", res.name.c_str(), n,
              megabytes(small.size()), megabytes(large.size()), megabytes(plain.size()));
  const Probe ps = probe(small, cap);
  const Probe pl = ps.done ? probe(large, cap) : Probe{};
  const Probe pp = probe(plain, cap);
  const std::string notes = errorNote("n", ps) + errorNote("10n", pl) + errorNote("plain", pp);
  if (!ps.done || !pl.done || !pp.done) {
    const char *which = !ps.done ? "n" : !pl.done ? "10n" : "the plain answer";
    std::printf("  stopped: a read of %s took more than %.1f s%s\n", which, cap, notes.c_str());
    if (ps.done) std::printf("  one read of n: %.3f s\n", ps.seconds);
    if (pp.done) std::printf("  one read of the plain answer: %.3f s\n", pp.seconds);
    if (ps.done && pl.done) res.scaling = pl.seconds / ps.seconds;
    else if (ps.done) res.scaling = cap / ps.seconds;
    if (pp.done) res.vsPlain = (pl.done ? pl.seconds : cap) / pp.seconds;
    return res;
  }
  // About four seconds a shape, at least three rounds; no warm-up round for
  // reads of a second or more.
  const double perRound = ps.seconds + pl.seconds + pp.seconds;
  const int rounds = std::clamp(static_cast<int>(4.0 / std::max(perRound, 1e-6)), 3, 15) * factor;
  const int warmUp = perRound < 1 ? 1 : 0;
  Context c1, c10, cp;
  int errors[3] = {0, 0, 0};
  auto reader = [](const std::string &name, Context &ctx, const std::string &http, int &err) {
    return Variant{name, [&ctx, &http, &err] {
                     err = readResponse(ctx.get(), contactsReader(), http);
                     return true;  // a refusal is timed as well
                   }, {}};
  };
  std::vector<Variant> vs = {reader("n", c1, small, errors[0]), reader("10n", c10, large, errors[1]),
                             reader("plain", cp, plain, errors[2])};
  if (!interleave(vs, rounds, warmUp)) return res;
  std::printf("  %d rounds (CPU time per message, median)%s\n", rounds, notes.c_str());
  for (const Variant &v : vs) std::printf("    %-6s %12.2f ms\n", v.name.c_str(), median(v.micros) / 1000);
  res.measured = true;
  res.scaling = roundRatio(vs[1], vs[0]);
  res.vsPlain = roundRatio(vs[1], vs[2]);
  return res;
}

std::string figure(const Result &r, double value) {
  char buf[32];
  if (!r.measured && value == 0) return "?";
  std::snprintf(buf, sizeof buf, "%s%.2f", r.measured ? "" : ">", value);
  return buf;
}

}  // namespace

int main(int argc, char **argv) {
  const int factor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const double cap = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 3.0;
  const double bytes = (argc > 3 ? std::max(0.01, std::atof(argv[3])) : 8.0) * 1e6;
  std::vector<Result> results;
  for (AnswerShape shape : kAllAnswerShapes) results.push_back(measure(shape, factor, cap, bytes));
  std::string missed;
  for (const Result &r : results) {
    std::printf("scaling shape_%s_10x %s\n", r.name.c_str(), figure(r, r.scaling).c_str());
    std::printf("ratio shape_%s_vs_plain %s\n", r.name.c_str(), figure(r, r.vsPlain).c_str());
    if (!r.measured || r.scaling > 12 || r.vsPlain > 10) missed += " " + r.name;
  }
  std::printf("goal shapes %s\n", missed.empty() ? "met" : ("not met:" + missed).c_str());
  return 0;
}
