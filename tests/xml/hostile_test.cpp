// Hostile input: each read ends in an engine error within bounded time and
// memory, and the same engine context then reads the next message.
#include <malloc.h>

#include <chrono>

#include "binding/limits.h"
#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// A stream of (text, repeat) segments served without building it in memory.
struct Segment {
  std::string text;
  std::size_t repeat = 1;
};

InputSource::Next segments(std::vector<Segment> parts) {
  return [parts = std::move(parts), part = std::size_t{0}, round = std::size_t{0},
          pos = std::size_t{0}](char *buf, std::size_t max) mutable {
    std::size_t n = 0;
    while (n < max && part < parts.size()) {
      const Segment &seg = parts[part];
      std::size_t take = std::min(max - n, seg.text.size() - pos);
      std::copy_n(seg.text.data() + pos, take, buf + n);
      n += take;
      pos += take;
      if (pos == seg.text.size()) {
        pos = 0;
        if (++round >= seg.repeat) {
          round = 0;
          ++part;
        }
      }
    }
    return n;
  };
}

std::size_t totalSize(const std::vector<Segment> &parts) {
  std::size_t n = 0;
  for (const Segment &p : parts) n += p.text.size() * p.repeat;
  return n;
}

// The HTTP head and the start of an add-contact response, then `middle`, then
// its end: a response whose body is `total` bytes long.
std::vector<Segment> response(std::vector<Segment> middle) {
  const std::string open = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope" + std::string(kNamespaces) +
                           "><SOAP-ENV:Body><ns1:add-contact-resp>";
  const std::string close = "</ns1:add-contact-resp></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  std::size_t body = open.size() + close.size() + totalSize(middle);
  std::vector<Segment> all = {{"HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
                               std::to_string(body) + "\r\n\r\n" + open}};
  all.insert(all.end(), middle.begin(), middle.end());
  all.push_back({close});
  return all;
}

const Operation &addContact() { return operation("add_contact"); }

struct Outcome {
  int error;
  std::size_t delivered;  // bytes the engine asked for
  std::size_t heapGrowth;  // peak growth of the heap in use during the read
  double seconds;
};

Outcome readStream(struct soap *soap, std::vector<Segment> parts) {
  std::size_t base = mallinfo2().uordblks, peak = base;
  auto next = segments(std::move(parts));
  auto start = std::chrono::steady_clock::now();
  Outcome out{};
  {
    InputSource in(soap, [&](char *buf, std::size_t max) {
      peak = std::max(peak, mallinfo2().uordblks);
      return next(buf, max);
    });
    out.error = addContact().recv(soap);
    out.delivered = in.delivered();
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peak = std::max(peak, mallinfo2().uordblks);
  out.heapGrowth = peak - base;
  soap_destroy(soap);
  soap_end(soap);
  return out;
}

const std::size_t MB = 1 << 20;

struct HostileCase {
  const char *name;
  std::vector<Segment> middle;
  int error;            // the engine's verdict
  std::size_t maxHeap;  // bound on the heap growth while reading
};

// Where the engine can take the input safely (unknown content skipped
// in a loop, its depth bounded, a long attribute within the message length, entity
// declarations ignored) the read succeeds; the bounds still hold.
TEST(XmlHostile, BoundedTimeAndMemoryAndTheContextReadsTheNextMessage) {
  const std::string row = "<ns1:status persona-id=\"p\" group=\"g\">ok</ns1:status>";
  const HostileCase cases[] = {
      {"100,000 levels of nesting in skipped content", {{"<a>", 100000}, {"</a>", 100000}, {row}}, SOAP_LEVEL,
       MB},
      {"100,000 levels of nesting left open", {{"<a>", 100000}}, SOAP_LEVEL, MB},
      {"100 MB body of rows (stops at the item bound)", {{row, 100 * MB / row.size()}}, SOAP_OCCURS,
       200 * MB},
      {"100 MB body of skipped text", {{"<ns1:x>"}, {std::string(4096, 't'), 25600}, {"</ns1:x>"}},
       SOAP_EOF, MB},
      {"10 MB attribute value",
       {{"<ns1:status persona-id=\""}, {std::string(1024, 'v'), 10240}, {"\">ok</ns1:status>"}},
       SOAP_LENGTH, 48 * MB},
      {"30 MB of entity references in one text",
       {{"<ns1:status persona-id=\"p\">"}, {"&amp;&#x41;&lt;", 2000000}, {"</ns1:status>"}},
       SOAP_LENGTH, 32 * MB},
      {"entity declarations are not expanded",
       {{"<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>"}, {"<ns1:status>&a;&a;</ns1:status>"}}, 0, MB},
      {"invalid UTF-8 in a tag name", {{"<ns1:st\xff\xfeus persona-id=\"p\">ok</ns1:status>"}}, 0, MB},
  };
  xml::Context ctx;
  const Operation &op = addContact();
  for (const HostileCase &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = readStream(ctx.get(), response(c.middle));
    EXPECT_EQ(out.error, c.error);
    // Generous bounds against hangs and runaway memory, not timings.
    EXPECT_LT(out.seconds, 60.0);
    EXPECT_LE(out.delivered, binding::messageLimits().recvMaxLength + 2 * SOAP_BUFLEN);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(out.heapGrowth, c.maxHeap);
#endif
    EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(op.sample))), 0);
  }
}

// Depth is bounded where the readers descend: with a lower bound than the
// client's, a real response exceeds it.
TEST(XmlHostile, NestingBoundOfTheReaders) {
  xml::Context ctx;
  const Operation &op = operation("get_all_config");  // the deepest
  ctx->maxlevel = 5;
  EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(op.sample))), SOAP_LEVEL);
  binding::applyLimits(ctx.get());
  EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(op.sample))), 0);
}

// Bytes that are no UTF-8 are no error. Attribute values pass unchanged;
// in element text the engine decodes what it can and writes each stray byte
// as the character of that code (0xFF becomes U+00FF), and an overlong form
// decodes to its character.
TEST(XmlHostile, InvalidUtf8IsNoError) {
  xml::Context ctx;
  ns1__ContactListStatusType r;
  r.soap_default(ctx);
  const std::string bad = "\xff\xfe\xc0\xaf\xed\xa0\x80";
  ASSERT_EQ(xml::fromXml(ctx.get(),
                         withNs("<ns1:add-contact-resp><ns1:status persona-id=\"" + bad + "\">" + bad +
                                "</ns1:status></ns1:add-contact-resp>"),
                         r, "ns1:add-contact-resp"),
            0);
  ASSERT_EQ(r.__sizestatus, 1);
  const std::string read = "\xc3\xbf\xc3\xbe/\xed\xa0\x80";
  EXPECT_EQ(r.status[0].__item, read);
  EXPECT_EQ(r.status[0].persona_id, bad);
}

// The longest UTF-8 form (FD BF BF BF BF BF) decodes to 0x7FFFFFFF, the
// largest character value: the blank tests after an attribute's '=' and
// before content take it as a character like any other, with no overflow.
TEST(XmlHostile, LargestDecodedCharacterInBlankTests) {
  const std::string largest = "\xfd\xbf\xbf\xbf\xbf\xbf";
  const std::string texts[] = {
      "<ns1:status persona-id=" + largest + ">x</ns1:status>",
      "<ns1:status persona-id=  " + largest + "x>x</ns1:status>",
      "<ns1:status persona-id=\"p\">" + largest + "</ns1:status>",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    xml::Context ctx;
    ns1__ContactListStatusType r;
    r.soap_default(ctx);
    // The answer is read or refused; either way the context reads the next one.
    (void)xml::fromXml(ctx.get(), withNs("<ns1:add-contact-resp>" + text + "</ns1:add-contact-resp>"), r,
                       "ns1:add-contact-resp");
    soap_destroy(ctx.get());
    soap_end(ctx.get());
    r.soap_default(ctx);
    EXPECT_EQ(xml::fromXml(ctx.get(),
                           withNs("<ns1:add-contact-resp><ns1:status persona-id=\"p\">ok</ns1:status>"
                                  "</ns1:add-contact-resp>"),
                           r, "ns1:add-contact-resp"),
              0);
  }
}

// Every response cut short, at many points, fails and leaves the context
// able to read the whole response next.
TEST(XmlHostile, TruncatedResponses) {
  xml::Context ctx;
  for (const Operation &op : operations()) {
    SCOPED_TRACE(op.name);
    const std::string whole = httpResponse(envelope(op.sample));
    const std::size_t body = whole.find("\r\n\r\n") + 4;
    for (std::size_t cut = body; cut < whole.size(); cut += 13) {
      SCOPED_TRACE(cut);
      EXPECT_NE(readResponse(ctx.get(), op, whole.data(), cut), 0);
    }
    EXPECT_EQ(readResponse(ctx.get(), op, whole), 0);
  }
}

}  // namespace
}  // namespace vsc::xmltest
