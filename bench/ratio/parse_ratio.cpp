// Reading the largest answers and an empty one through the generated readers
// (as the proxy runs them, from memory) against libxml2's xmlReadMemory on
// the same envelope, interleaved message by message. Prints the CPU time per
// message of each, then
//   ratio parse_contacts_vs_libxml2 X   (libxml2 time / ours: higher is better)
//   ratio parse_config_vs_libxml2 X
//   ratio parse_empty_vs_libxml2 X
//   scaling parse_contacts_10x X        (ours on 10x the contacts / on 1x)
// Usage: vsc_parse_ratio [rounds-factor] | ids [rounds-factor] | profile CASE N | alone CASE N
//   alone: N reads of CASE in this process and thread only, as a host reads an
//   answer, to compare engine builds run one after the other; prints the
//   CPU time of the first read and the median.
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/large_answers.h"
#include "bench/ratio/ratio.h"
#include "tests/xml/xml_io.h"
#include "tests/xml/operations.h"

namespace {

using vsc::binding::xml::Context;
using namespace vsc::ratiobench;
using namespace vsc::xmltest;

struct Case {
  std::string name;
  const char *reader;
  std::string body;  // the envelope, as libxml2 reads it
  std::string http;  // the same behind its HTTP head, as the engine reads it
  int rounds;
};

Case makeCase(const std::string &name, int factor) {
  Case c;
  c.name = name;
  if (name == "contacts10") {
    c.reader = "get_non_presence_aware_contacts";
    c.body = envelope(vsc::bench::contactsAnswer(10000, 5));  // 10,000 groups, 50,000 contacts
    c.rounds = 25 * factor;
  } else if (name == "contacts5") {  // 2.2 MB, for the alone mode
    c.reader = "get_non_presence_aware_contacts";
    c.body = envelope(vsc::bench::contactsAnswer(5000, 5));
    c.rounds = 50 * factor;
  } else if (name == "contacts1") {
    c.reader = "get_non_presence_aware_contacts";
    c.body = envelope(vsc::bench::contactsAnswer(1000, 5));
    c.rounds = 150 * factor;
  } else if (name == "config") {
    c.reader = "get_all_config";
    c.body = envelope(vsc::bench::allConfigAnswer(5000));
    c.rounds = 100 * factor;
  } else if (name == "contactinfo") {  // the round-trip benchmark's answer
    c.reader = "get_contact_info";
    c.body = envelope(vsc::bench::contactInfoAnswer(20));
    c.rounds = 2000 * factor;
  } else {
    c.reader = "get_im_domains";
    c.body = envelope("<ns1:get-im-domains-resp/>");
    c.rounds = 4000 * factor;
  }
  c.http = httpResponse(c.body);
  return c;
}

Variant ours(const std::string &name, const Case &c, Context &ctx) {
  const Operation &op = operation(c.reader);
  return {name, [&ctx, &op, &c] { return readResponse(ctx.get(), op, c.http) == 0; }, {}};
}

Variant libxml2(const Case &c) {
  return {"libxml2", [&c] {
            xmlDocPtr doc = xmlReadMemory(c.body.data(), static_cast<int>(c.body.size()), "answer.xml", nullptr,
                                          XML_PARSE_NONET);
            if (!doc) return false;
            xmlFreeDoc(doc);
            return true;
          }, {}};
}

// Floors on the same engine: the answer skipped whole after the envelope
// (the element layer without any binding), and every byte through the
// engine's character reader and nothing else.
Variant skipped(const Case &c, Context &ctx) {
  return {"floor: skip", [&c, &ctx] {
            struct soap *soap = ctx.get();
            int err;
            {
              InputSource in(soap, memorySource(c.http.data(), c.http.size()));
              err = soap_begin_recv(soap) || soap_envelope_begin_in(soap) || soap_recv_header(soap) ||
                    soap_body_begin_in(soap) || soap_ignore_element(soap) || soap_body_end_in(soap) ||
                    soap_envelope_end_in(soap) || soap_end_recv(soap);
            }
            soap_destroy(soap);
            soap_end(soap);
            return err == 0;
          }, {}};
}

Variant charLoop(const Case &c, Context &ctx) {
  return {"floor: bytes", [&c, &ctx] {
            struct soap *soap = ctx.get();
            bool ok;
            {
              InputSource in(soap, memorySource(c.http.data(), c.http.size()));
              ok = soap_begin_recv(soap) == SOAP_OK;
              while (ok && static_cast<int>(soap_get(soap)) != EOF) {
              }
            }
            soap->error = SOAP_OK;
            soap_end(soap);
            return ok;
          }, {}};
}

// The variants after the first five read `small`.
void print(const Case &c, const std::vector<Variant> &vs, const Case *small = nullptr) {
  std::printf("%s: %zu bytes, %zu rounds (CPU time per message, median)\n", c.name.c_str(), c.http.size(),
              vs[0].micros.size());
  for (std::size_t i = 0; i < vs.size(); ++i)
    std::printf("  %-16s %12.2f us %8.1f MB/s\n", vs[i].name.c_str(), median(vs[i].micros),
                (i < 5 || !small ? c.http.size() : small->http.size()) / median(vs[i].micros));
}

// Answers with ids: `n` domains that carry ids, and `n` references to
// domains that follow the answer (SOAP 1.1, as the engine keeps references).
std::string idsBody(int n, bool refs) {
  std::string s = "<ns1:get-im-domains-resp>", after;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    if (refs) {
      s += "<ns1:domain href=\"#d" + k + "\"/>";
      after += "<ns1:IMDomainType id=\"d" + k + "\" name=\"domain" + k + ".example.org\"/>";
    } else {
      s += "<ns1:domain id=\"d" + k + "\" name=\"domain" + k + ".example.org\"/>";
    }
  }
  return envelope(s + "</ns1:get-im-domains-resp>" + after, 1);
}

// Time per message for 1,000 and 10,000 ids, interleaved.
int ids(int factor) {
  for (bool refs : {false, true}) {
    std::vector<Case> cs(2);
    std::vector<Context> ctxs(2);
    std::vector<Variant> vs;
    for (int k = 0; k < 2; ++k) {
      cs[k].name = std::string(refs ? "references " : "ids ") + (k ? "10000" : "1000");
      cs[k].reader = "get_im_domains";
      cs[k].body = idsBody(k ? 10000 : 1000, refs);
      cs[k].http = httpResponse(cs[k].body);
      vs.push_back(ours(cs[k].name, cs[k], ctxs[k]));
    }
    if (!interleave(vs, 20 * factor)) return 1;
    std::printf("%-18s %10.1f us\n%-18s %10.1f us   scaling 10x %.2f\n", vs[0].name.c_str(), median(vs[0].micros),
                vs[1].name.c_str(), median(vs[1].micros), median(vs[1].micros) / median(vs[0].micros));
  }
  return 0;
}

int profile(const std::string &name, long n) {
  const Case c = makeCase(name, 1);
  Context ctx;
  const Operation &op = operation(c.reader);
  for (long i = 0; i < n; ++i)
    if (readResponse(ctx.get(), op, c.http) != 0) return 1;
  return 0;
}

int alone(const std::string &name, long n) {
  const Case c = makeCase(name, 1);
  Context ctx;
  const Operation &op = operation(c.reader);
  std::vector<double> micros;
  for (long i = 0; i < n; ++i) {
    const double t0 = threadCpuMicros();
    if (readResponse(ctx.get(), op, c.http) != 0) return 1;
    micros.push_back(threadCpuMicros() - t0);
  }
  if (micros.empty()) return 1;
  std::printf("alone %s: %zu bytes, first %.1f us, median %.1f us\n", c.name.c_str(), c.http.size(), micros[0],
              median(micros));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "profile") == 0) return profile(argv[2], std::atol(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "alone") == 0) return alone(argv[2], std::atol(argv[3]));
  if (argc >= 2 && std::strcmp(argv[1], "ids") == 0) return ids(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
  const int factor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  xmlInitParser();
  // Each size is measured against libxml2 on the same bytes. The 10x
  // contacts are read in the same rounds as the 1x ones, so that the scaling
  // (libxml2's own beside it) is a median of ratios from one round each too.
  const char *names[] = {"contacts10", "config", "empty", "contacts1", "contactinfo"};
  const Case small = makeCase("contacts1", factor);
  double ratio[5], scaling = 0, libScaling = 0;
  for (int i = 0; i < 5; ++i) {
    const Case c = makeCase(names[i], factor);
    Context plain, tree, floor1, floor2, plainSmall;
    tree->imode |= SOAP_XML_TREE;
    std::vector<Variant> vs = {ours("ours", c, plain), libxml2(c), ours("ours, tree mode", c, tree),
                               skipped(c, floor1), charLoop(c, floor2)};
    if (i == 0) {
      vs.push_back(ours("ours, 1x", small, plainSmall));
      vs.push_back(libxml2(small));
      vs.back().name = "libxml2, 1x";
    }
    if (!interleave(vs, c.rounds)) return 1;
    print(c, vs, i == 0 ? &small : nullptr);
    ratio[i] = roundRatio(vs[1], vs[0]);
    if (i == 0) {
      scaling = roundRatio(vs[0], vs[5]);
      libScaling = roundRatio(vs[1], vs[6]);
    }
  }
  std::printf("libxml2 scaling 10x: %.2f\n", libScaling);
  std::printf("ratio parse_contacts_vs_libxml2 %.2f\n", ratio[0]);
  std::printf("ratio parse_config_vs_libxml2 %.2f\n", ratio[1]);
  std::printf("ratio parse_empty_vs_libxml2 %.2f\n", ratio[2]);
  std::printf("scaling parse_contacts_10x %.2f\n", scaling);
  return 0;
}
