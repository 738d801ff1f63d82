// Reads one answer shape of tests/xml/answer_shapes.h at n items, a number of
// times, on one context, and prints the CPU time per read: a driver to run
// under a profiler (perf record, valgrind) when a shape's scaling is looked at.
// Usage: vsc_shape_one SHAPE N [READS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ratio/ratio.h"
#include "tests/xml/answer_shapes.h"
#include "tests/xml/operations.h"
#include "tests/xml/xml_io.h"

int main(int argc, char **argv) {
  using namespace vsc::xmltest;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SHAPE N [READS]\n", argv[0]);
    return 2;
  }
  const AnswerShape *shape = nullptr;
  for (const AnswerShape &s : kAllAnswerShapes)
    if (std::strcmp(shapeName(s), argv[1]) == 0) shape = &s;
  if (!shape) {
    std::fprintf(stderr, "unknown shape %s\n", argv[1]);
    return 2;
  }
  const long n = std::atol(argv[2]);
  const int reads = argc > 3 ? std::atoi(argv[3]) : 10;
  const std::string http = httpResponse(envelope(shapedContactsAnswer(*shape, n)));
  vsc::binding::xml::Context ctx;
  int err = 0;
  const double t0 = vsc::ratiobench::threadCpuMicros();
  for (int i = 0; i < reads; ++i) err = readResponse(ctx.get(), operation("get_non_presence_aware_contacts"), http);
  const double t = (vsc::ratiobench::threadCpuMicros() - t0) / reads;
  std::printf("%s n %ld: %.2f MB, error %d, %.3f ms a read\n", argv[1], n, http.size() / 1e6, err, t / 1000);
  return err ? 1 : 0;
}
