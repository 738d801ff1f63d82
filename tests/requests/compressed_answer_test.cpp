// Answers a server compresses although the client never asks it to: they are
// still read, and what they inflate to counts against the message limit.
#include <zlib.h>

#include <string>

#include "binding/limits.h"
#include "tests/requests/requests_fixture.h"

namespace reqtest {
namespace {

enum class Wrapper { Gzip, Zlib };

std::string compressed(const std::string& data, Wrapper wrapper) {
  z_stream z{};
  const int windowBits = wrapper == Wrapper::Gzip ? 15 + 16 : 15;
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Blanks between the elements, as a server may pad its answer: cheap to read,
// and with a tab in every eight they compress at some 1:190, well within the
// engine's guard on explosive ratios (which would stop the answer before the
// message limit does).
std::string padding(std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() + 8 <= size) text += "       \t";
  text.append(size - text.size(), ' ');
  return text;
}

const char kOtp[] = "otp-7c1e";

std::string otpAnswer() {
  return element("get-onetime-password-resp", element("success", element("password", kOtp)));
}

vsc::testkit::Response compressedResponse(const std::string& envelope, Wrapper wrapper) {
  vsc::testkit::Response r;
  r.headers = {{"Content-Type", "application/soap+xml; charset=utf-8"},
               {"Content-Encoding", wrapper == Wrapper::Gzip ? "gzip" : "deflate"}};
  r.body = compressed(envelope, wrapper);
  return r;
}

class CompressedAnswerTest : public RequestsTest {};

TEST_F(CompressedAnswerTest, ReadInEitherWrapper) {
  logIn();
  for (Wrapper wrapper : {Wrapper::Gzip, Wrapper::Zlib}) {
    SCOPED_TRACE(wrapper == Wrapper::Gzip ? "gzip" : "deflate");
    const vsc::testkit::Response response = compressedResponse(vsc::testkit::soapEnvelope(otpAnswer()), wrapper);
    server.setHandler([response](const vsc::testkit::Request&) { return response; });
    std::string password;
    EXPECT_EQ(api().GetOneTimePwd(password), 0);
    EXPECT_EQ(password, kOtp);
  }
}

// Padded to just within the limit the answer is read; a little more, and the
// request fails with an engine error and the client goes on.
TEST_F(CompressedAnswerTest, WhatTheyInflateToIsBoundedByTheMessageLimit) {
  logIn();
  const std::size_t limit = vsc::binding::messageLimits().recvMaxLength;
  const std::string envelope = vsc::testkit::soapEnvelope(otpAnswer());
  struct Case {
    const char* name;
    // The envelope inflated; the engine counts the header and the compressed
    // bytes of its first read as well, so "within" keeps a margin for them.
    std::size_t inflated;
    bool read;
  } cases[] = {
      {"within the limit", limit - (1 << 20), true},
      {"beyond the limit", limit + 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string padded = vsc::testkit::soapEnvelope(padding(c.inflated - envelope.size()) + otpAnswer());
    const vsc::testkit::Response response = compressedResponse(padded, Wrapper::Gzip);
    server.setHandler([response](const vsc::testkit::Request&) { return response; });
    std::string password;
    const int rc = api().GetOneTimePwd(password);
    if (c.read) {
      std::string reason, detail;
      api().GetLastResult(reason, detail);
      EXPECT_EQ(rc, 0) << reason << detail;
      EXPECT_EQ(password, kOtp);
      continue;
    }
    EXPECT_EQ(rc, SOAP_EOF);
    EXPECT_EQ(password, "");
    // The message limit stopped it, not the guard on explosive ratios.
    std::string reason, detail;
    api().GetLastResult(reason, detail);
    EXPECT_NE(reason.find("max message length exceeded"), std::string::npos) << reason;

    server.setHandler([](const vsc::testkit::Request&) { return vsc::testkit::soapResponse(otpAnswer()); });
    EXPECT_EQ(api().GetOneTimePwd(password), 0);
    EXPECT_EQ(password, kOtp);
  }
}

}  // namespace
}  // namespace reqtest
