// What the client reads besides the message itself: every byte of an answer,
// its chunked framing included, counts toward the message limit; a chunk-size
// line is read to a bound; and an HTTP head that is cut or refused fails as
// what it is, never as the status it began with.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/limits.h"
#include "tests/requests/requests_fixture.h"
#include "tests/support/case_name.h"

namespace reqtest {
namespace {

const char kOtp[] = "otp-5d2a";
constexpr std::size_t kGiB = std::size_t{1} << 30;
constexpr std::size_t kMiB = std::size_t{1} << 20;
// The longest chunk-size line read, counted from the end of the chunk before it.
constexpr std::size_t kChunkLineBound = 4096;
// What the connection may hold beyond what the client read: socket buffers
// on both ends and a piece in flight.
constexpr std::size_t kInFlight = 16 * kMiB;

std::size_t messageLimit() { return vsc::binding::messageLimits().recvMaxLength; }

std::string otpAnswer() {
  return element("get-onetime-password-resp", element("success", element("password", kOtp)));
}

// The envelope of the answer around blanks that stand before its element, so
// that any number of them can be framed without holding them.
std::string envelopeStart() {
  const std::string whole = vsc::testkit::soapEnvelope("");
  return whole.substr(0, whole.find("</soap:Body>"));
}
std::string envelopeEnd() {
  const std::string whole = vsc::testkit::soapEnvelope("");
  return otpAnswer() + whole.substr(whole.find("</soap:Body>"));
}

std::string hex(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

// One chunk; a non-empty extension goes on its size line as ";" and that many letters.
std::string chunk(const std::string& data, std::size_t extension = 0) {
  std::string line = hex(data.size());
  if (extension) line += ";" + std::string(extension, 'e');
  return line + "\r\n" + data + "\r\n";
}

const char kChunkedHead[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n";

// An answer's bytes as parts, each sent a number of times, made piece by piece
// as the server sends them. `produced` counts what has been handed out.
class Stream {
 public:
  struct Part {
    std::string text;
    std::size_t times;
  };
  Stream(std::vector<Part> parts, std::shared_ptr<std::atomic<std::size_t>> produced)
      : parts_(std::make_shared<std::vector<Part>>(std::move(parts))), produced_(std::move(produced)) {}

  std::string operator()() {
    while (*next_ < parts_->size() && (*parts_)[*next_].times == 0) ++*next_;
    if (*next_ == parts_->size()) return {};
    Part& part = (*parts_)[*next_];
    const std::size_t batch = std::min(part.times, std::max<std::size_t>(1, (64 << 10) / part.text.size()));
    std::string piece;
    piece.reserve(batch * part.text.size());
    for (std::size_t i = 0; i < batch; ++i) piece += part.text;
    part.times -= batch;
    *produced_ += piece.size();
    return piece;
  }

 private:
  std::shared_ptr<std::vector<Part>> parts_;
  std::shared_ptr<std::size_t> next_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::atomic<std::size_t>> produced_;
};

// The chunked answer: the envelope's start, `times` chunks of `unit`, its end.
std::vector<Stream::Part> chunkedAnswer(const std::string& unit, std::size_t times) {
  return {{kChunkedHead, 1}, {chunk(envelopeStart()), 1}, {unit, times}, {chunk(envelopeEnd()) + "0\r\n\r\n", 1}};
}

// An answer with a Content-Length, `wire` bytes long in all, head included.
std::vector<Stream::Part> plainAnswerOfSize(std::size_t wire) {
  const std::string start = envelopeStart(), end = envelopeEnd();
  std::string head;
  std::size_t bodySize = 0;
  for (int i = 0; i < 2; ++i) {  // the second pass settles the length's digits
    head = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(bodySize) + "\r\n\r\n";
    bodySize = wire - head.size();
  }
  const std::size_t blanks = bodySize - start.size() - end.size();
  const std::size_t piece = 64 << 10;
  return {{head + start, 1}, {std::string(piece, ' '), blanks / piece}, {std::string(blanks % piece, ' '), 1}, {end, 1}};
}

// A logged-in client asked for a one-time password with answers the test makes.
class AnswerTest : public RequestsTest {
 protected:
  struct Result {
    int rc;
    std::string password, reason, detail;
  };
  Result askWith(vsc::testkit::Response response) {
    server.setHandler([response](const vsc::testkit::Request&) { return response; });
    Result r;
    r.rc = api().GetOneTimePwd(r.password);
    api().GetLastResult(r.reason, r.detail);
    return r;
  }
  static vsc::testkit::Response raw(std::string bytes) {
    vsc::testkit::Response r;
    r.raw = std::move(bytes);
    return r;
  }
  // After a failure the client goes on.
  void expectTheNextAnswerReads() {
    answer(otpAnswer());
    std::string password;
    EXPECT_EQ(api().GetOneTimePwd(password), 0);
    EXPECT_EQ(password, kOtp);
  }
};

enum class Outcome { Read, MessageLimit, ChunkLineTooLong };

struct FramingCase {
  const char* name;
  std::vector<Stream::Part> answer;
  Outcome outcome;
  friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }
};

// A chunk of one blank whose size line, with the line end of the chunk
// before it, is `line` bytes long.
std::string blankChunkWithLine(std::size_t line) { return chunk(" ", line - std::string("\r\n1;\r").size()); }

std::vector<FramingCase> framingCases() {
  const std::size_t twelveMiB = 12 * kMiB;
  return {
      {"ChunksWithExtensions", chunkedAnswer(chunk(std::string(64, ' '), 100), 1000), Outcome::Read},
      {"ChunkSizeLinesAtTheBound", chunkedAnswer(blankChunkWithLine(kChunkLineBound), 100), Outcome::Read},
      {"ChunkSizeLineOneByteOverTheBound", chunkedAnswer(blankChunkWithLine(kChunkLineBound + 1), 1),
       Outcome::ChunkLineTooLong},
      // Pieces of 64 KiB make 1 GiB of extension on the answer's one chunk-size line.
      {"OneGiBOfExtensionOnOneLine",
       {{kChunkedHead, 1}, {"1;", 1}, {std::string(64 << 10, 'e'), kGiB / (64 << 10)}, {"\r\n \r\n0\r\n\r\n", 1}},
       Outcome::ChunkLineTooLong},
      {"OneGiBBeforeTheSizeDigits",
       {{kChunkedHead, 1}, {chunk(envelopeStart()), 1}, {std::string(64 << 10, 'z'), kGiB / (64 << 10)},
        {chunk(envelopeEnd()) + "0\r\n\r\n", 1}},
       Outcome::ChunkLineTooLong},
      {"OneGiBOfExtensionOnLinesWithinTheBound", chunkedAnswer(chunk(" ", 4000), kGiB / 4000),
       Outcome::MessageLimit},
      // 12 MiB of XML: six times that on the wire in chunks of one byte.
      {"OneByteChunksBeyondTheLimitOnTheWire", chunkedAnswer(chunk(" "), twelveMiB), Outcome::MessageLimit},
      {"PlainAnswerOfTheLimitOnTheWire", plainAnswerOfSize(messageLimit()), Outcome::Read},
      {"PlainAnswerOneByteOverTheLimit", plainAnswerOfSize(messageLimit() + 1), Outcome::MessageLimit},
      {"TheSameXmlInLargerChunks", chunkedAnswer(chunk(std::string(8192, ' ')), twelveMiB / 8192), Outcome::Read},
  };
}

class FramingTest : public AnswerTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, EveryByteCountsAndChunkSizeLinesAreBounded) {
  const FramingCase& c = GetParam();
  logIn();
  auto produced = std::make_shared<std::atomic<std::size_t>>(0);
  vsc::testkit::Response streamed = raw("");
  streamed.stream = Stream(c.answer, produced);
  const Result r = askWith(streamed);
  switch (c.outcome) {
    case Outcome::Read:
      EXPECT_EQ(r.rc, 0) << r.reason;
      EXPECT_EQ(r.password, kOtp);
      return;
    case Outcome::MessageLimit:
      EXPECT_EQ(r.rc, SOAP_EOF);
      EXPECT_NE(r.reason.find("max message length exceeded"), std::string::npos) << r.reason;
      // Reading stopped at the limit, not at the end of the answer.
      EXPECT_LT(produced->load(), messageLimit() + kInFlight);
      break;
    case Outcome::ChunkLineTooLong:
      EXPECT_EQ(r.rc, SOAP_HTTP_ERROR);
      EXPECT_NE(r.reason.find("HTTP chunk-size line too long"), std::string::npos) << r.reason;
      EXPECT_LT(produced->load(), kInFlight);
      break;
  }
  EXPECT_EQ(r.password, "");
  expectTheNextAnswerReads();
}

INSTANTIATE_TEST_SUITE_P(Answers, FramingTest, ::testing::ValuesIn(framingCases()), vsc::test::CaseName());

// An answer whose HTTP head cannot be read whole.
struct HeadCase {
  const char* name;
  std::string raw;   // the whole answer
  int rc;            // 0: read
  const char* text;  // in the reason of a failure
  friend void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }
};

std::string body() { return vsc::testkit::soapEnvelope(otpAnswer()); }

std::string head(const std::string& statusLine, const std::string& extraHeader = "X-Pad: a") {
  return statusLine + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\n" + extraHeader +
         "\r\nContent-Length: " + std::to_string(body().size()) + "\r\n\r\n";
}

// The engine reads a header line of up to 8,190 bytes and a status line of up
// to 2,046, each before its line end.
std::string headerLine(std::size_t length) { return "X-Pad: " + std::string(length - 7, 'a'); }
std::string statusLine(std::size_t length) { return "HTTP/1.1 200 " + std::string(length - 13, 'K'); }

std::vector<HeadCase> headCases() {
  const std::string ok = "HTTP/1.1 200 OK";
  const char* tooLong = "Header line too long";
  return {
      {"HeaderLineAtTheBound", head(ok, headerLine(8190)) + body(), 0, ""},
      {"HeaderLineOneByteOver", head(ok, headerLine(8191)) + body(), SOAP_HDR, tooLong},
      {"HeaderLineOf9000Bytes", head(ok, headerLine(9000)) + body(), SOAP_HDR, tooLong},
      {"HeaderLineOf9000BytesInAnErrorAnswer", head("HTTP/1.1 503 Service Unavailable", headerLine(9000)) + body(),
       SOAP_HDR, tooLong},
      {"StatusLineAtTheBound", head(statusLine(2046)) + body(), 0, ""},
      {"StatusLineOneByteOver", head(statusLine(2047)) + body(), SOAP_HDR, tooLong},
  };
}

class HeadTest : public AnswerTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadTest, AnOverLongLineFailsAsSuch) {
  const HeadCase& c = GetParam();
  logIn();
  const Result r = askWith(raw(c.raw));
  EXPECT_EQ(r.rc, c.rc) << r.reason;
  if (c.rc == 0) {
    EXPECT_EQ(r.password, kOtp);
    return;
  }
  EXPECT_EQ(r.detail, c.text);
  // Nothing of it reads as a status, the server's or not.
  EXPECT_EQ(r.reason.find("HTTP"), std::string::npos) << r.reason;
  EXPECT_EQ(r.password, "");
  expectTheNextAnswerReads();
}

INSTANTIATE_TEST_SUITE_P(Answers, HeadTest, ::testing::ValuesIn(headCases()), vsc::test::CaseName());

// An answer cut inside its head, or in the body before the envelope, fails as
// one cut further on: the same error and the same reason, not its status.
class CutAnswerTest : public AnswerTest {};

TEST_F(CutAnswerTest, WhereItIsCutDoesNotChangeTheError) {
  logIn();
  const std::string whole = head("HTTP/1.1 200 OK") + body();
  const std::string busy = head("HTTP/1.1 503 Service Unavailable") + body();
  const struct {
    const char* name;
    const std::string& answer;
    std::size_t sent;
  } places[] = {
      {"inside the head", whole, head("HTTP/1.1 200 OK").size() / 2},
      {"inside the head of an error status", busy, busy.find("X-Pad")},
      {"before the envelope", whole, head("HTTP/1.1 200 OK").size() + 10},
      {"inside the body", whole, whole.size() - 10},
  };
  std::vector<std::pair<int, std::string>> results;
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    vsc::testkit::Response cut = raw(place.answer.substr(0, place.sent));
    cut.closeAfter = true;
    const Result r = askWith(cut);
    results.emplace_back(r.rc, r.reason);
    EXPECT_EQ(r.rc, SOAP_EOF) << r.reason;
    EXPECT_NE(r.reason.find("End of file or no input"), std::string::npos) << r.reason;
  }
  for (const auto& result : results) EXPECT_EQ(result, results.back());
  expectTheNextAnswerReads();
}

// A server that stalls past the receive time-out (12 s a wait) inside the
// head ends the request as one that stalls inside the body: a time-out, never
// the status it began with.
TEST_F(CutAnswerTest, AStallInsideTheHeadTimesOutAsOneInsideTheBody) {
  using namespace std::chrono_literals;
  logIn();
  const std::string whole = head("HTTP/1.1 200 OK") + body();
  const struct {
    const char* name;
    std::size_t sent;
  } places[] = {
      {"inside the head", head("HTTP/1.1 200 OK").size() / 2},
      {"inside the body", whole.size() - 10},
  };
  std::vector<std::pair<int, std::string>> results;
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    vsc::testkit::Response stalled = raw(whole);
    stalled.trickleBytes = place.sent;
    stalled.tricklePause = 13s;
    const Result r = askWith(stalled);
    results.emplace_back(r.rc, r.reason);
    EXPECT_EQ(r.rc, SOAP_EOF) << r.reason;
    EXPECT_NE(r.reason.find("timed out"), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find("HTTP"), std::string::npos) << r.reason;
  }
  EXPECT_EQ(results.front(), results.back());
  expectTheNextAnswerReads();
}

}  // namespace
}  // namespace reqtest
