// The SOAP envelope around the messages: the session-key header with
// mustUnderstand, SOAP 1.1 and 1.2 faults read through the engine's
// accessors, and the namespace table's input patterns.
#include <gtest/gtest.h>

#include <string>

#include "tests/xml/xml_io.h"

namespace {

using vsc::binding::xml::captureEnvelope;
using vsc::binding::xml::Context;
using vsc::binding::xml::feedEnvelope;

// The envelope namespace is what tells SOAP 1.2 from SOAP 1.1 on the wire. The tests look for
// these strings in written envelopes and build responses with them.
const char kEnv12[] = "http://www.w3.org/2003/05/soap-envelope";
const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";

// A response envelope whose prefix "e" is bound to the given SOAP envelope
// namespace, as are "SOAP-ENV" (which servers use and the engine's fault-code
// classification needs in scope) and "s11" (the SOAP 1.1 namespace).
std::string envelope(const std::string &env_ns, const std::string &header, const std::string &body,
                     const std::string &extra_ns = "") {
  // An empty header argument leaves out the Header element altogether instead of writing an empty
  // one. The test of a response without a header depends on this.
  std::string h = header.empty() ? "" : "<e:Header>" + header + "</e:Header>";
  // extra_ns is pasted unchanged behind the last attribute, so a caller's text must begin with a
  // space and carry its own quotes.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope xmlns:e=\"" + env_ns +
         "\" xmlns:SOAP-ENV=\"" + env_ns + "\" xmlns:ns1=\"urn:ostrand:orsa:soap\"" + extra_ns + ">" + h +
         "<e:Body>" + body + "</e:Body></e:Envelope>";
}

// Reads the body the way the proxy reads a login response.
int readLoginResponse(struct soap *s) {
  // The object read is thrown away: callers look only at the returned error and at the header or
  // fault left in the context.
  ns1__LoginStatusType resp;
  resp.soap_default(s);
  resp.soap_get(s, "ns1:login-resp", "ns1:LoginStatusType");
  return s->error;
}

// The prefix ns1 is not declared here, so this text can be read only inside something that binds
// it, as envelope() does.
const char kLoginResponse[] =
    "<ns1:login-resp vel-version=\"1\"><ns1:success><ns1:session-key>k</ns1:session-key>"
    "</ns1:success></ns1:login-resp>";

// Writes an envelope with an empty body and returns its text. Version 0 keeps the context's own
// SOAP version, which the test below expects to be 1.2. The context only borrows the key, so the
// caller's object must live until the call returns; a null key is allowed.
std::string writeWithKey(soap_mode mode, int version, _ns1__session_key *key) {
  Context ctx(mode);
  if (version) soap_set_version(ctx, version);
  // The header structure must exist before the key can be stored in it; soap_header creates it in
  // the new context.
  soap_header(ctx);
  ctx->header->ns1__session_key = key;
  std::string out;
  // An ASSERT macro needs a function returning void, so a failed write is recorded here and the
  // text written so far is still returned for the caller's checks.
  EXPECT_EQ(captureEnvelope(ctx, [](struct soap *) { return SOAP_OK; }, out), SOAP_OK);
  return out;
}

TEST(Envelope, SessionKeyHeaderCarriesMustUnderstand) {
  char text[] = "KEY-1";
  _ns1__session_key key;
  key.__item = text;
  // The same key object serves both versions, so differences between the two texts come from the
  // version alone.
  const std::string soap12 = writeWithKey(vsc::binding::xml::kClientMode, 0, &key);
  EXPECT_NE(soap12.find(std::string("xmlns:SOAP-ENV=\"") + kEnv12 + "\""), std::string::npos) << soap12;
  EXPECT_NE(soap12.find("xmlns:ns1=\"urn:ostrand:orsa:soap\""), std::string::npos) << soap12;
  EXPECT_NE(soap12.find("<SOAP-ENV:Header><ns1:session-key SOAP-ENV:mustUnderstand=\"true\">KEY-1"
                        "</ns1:session-key></SOAP-ENV:Header><SOAP-ENV:Body></SOAP-ENV:Body>"),
            std::string::npos)
      << soap12;

  // SOAP 1.1 spells the mustUnderstand flag as 1 where SOAP 1.2 spells it true, and the envelope
  // namespace changes along with it.
  const std::string soap11 = writeWithKey(vsc::binding::xml::kClientMode, 1, &key);
  EXPECT_NE(soap11.find(std::string("xmlns:SOAP-ENV=\"") + kEnv11 + "\""), std::string::npos) << soap11;
  EXPECT_NE(soap11.find("<SOAP-ENV:Header><ns1:session-key SOAP-ENV:mustUnderstand=\"1\">KEY-1"
                        "</ns1:session-key></SOAP-ENV:Header>"),
            std::string::npos)
      << soap11;

  // A header without a key writes no key element.
  const std::string empty = writeWithKey(vsc::binding::xml::kClientMode, 0, nullptr);
  EXPECT_EQ(empty.find("session-key"), std::string::npos) << empty;
}

TEST(Envelope, ResponseHeaderReplacesTheContextsHeader) {
  // One context reads all three responses in turn, which is what shows that a header from the
  // first does not survive into the second.
  Context ctx;
  ASSERT_EQ(feedEnvelope(ctx, envelope(kEnv12, "<ns1:session-key>K2</ns1:session-key>", kLoginResponse),
                         readLoginResponse),
            SOAP_OK);
  // Both pointers are asserted before the text is compared, because a missing header or key would
  // otherwise be dereferenced.
  ASSERT_NE(ctx->header, nullptr);
  ASSERT_NE(ctx->header->ns1__session_key, nullptr);
  EXPECT_STREQ(ctx->header->ns1__session_key->__item, "K2");

  // After a response without a header the context has none: the caller must
  // set the key again before the next request.
  ASSERT_EQ(feedEnvelope(ctx, envelope(kEnv12, "", kLoginResponse), readLoginResponse), SOAP_OK);
  EXPECT_EQ(ctx->header, nullptr);

  // An unknown header entry that must be understood fails the response.
  EXPECT_EQ(feedEnvelope(ctx,
                         envelope(kEnv12, "<x:other xmlns:x=\"urn:x\" e:mustUnderstand=\"true\"/>",
                                  kLoginResponse),
                         readLoginResponse),
            SOAP_MUSTUNDERSTAND);
}

// One fault response and what must come of it: error is the result of reading it, code the fault
// code under the SOAP-ENV prefix. detail_part needs only to occur somewhere in the detail, which
// also holds the markup around it.
struct FaultCase {
  const char *name;
  std::string xml;
  int error;
  const char *code;
  const char *string;
  const char *detail_part;
};

// Builds a SOAP 1.1 fault. extra lands right behind the first faultstring, so a second one can be
// added there. The prefix s11 is bound to the same namespace as e, so that a code can name that
// namespace through either prefix.
std::string fault11(const std::string &code, const std::string &extra = "") {
  return envelope(kEnv11, "",
                  "<e:Fault><faultcode>" + code + "</faultcode><faultstring>bad request</faultstring>" +
                      extra + "<detail><d:why xmlns:d=\"urn:detail\">no such user</d:why></detail>"
                      "</e:Fault>",
                  " xmlns:s11=\"http://schemas.xmlsoap.org/soap/envelope/\"");
}

// The SOAP 1.2 form of the same fault: the code sits in Code/Value and the string in Reason/Text,
// so one set of expectations fits both builders.
std::string fault12(const std::string &code) {
  return envelope(kEnv12, "",
                  "<e:Fault><e:Code><e:Value>" + code + "</e:Value></e:Code><e:Reason>"
                  "<e:Text xml:lang=\"en\">bad request</e:Text></e:Reason><e:Detail>"
                  "<d:why xmlns:d=\"urn:detail\">no such user</d:why></e:Detail></e:Fault>");
}

TEST(Envelope, FaultsYieldCodeStringAndDetail) {
  // A code is known by its namespace, not its prefix: s11:Server comes back as SOAP-ENV:Server.
  // Client and Sender share one error, as do Server and Receiver, while the unknown code Custom
  // gives the general SOAP_FAULT but keeps its name. With two faultstrings the first one stays.
  const FaultCase cases[] = {
      {"Soap11Client", fault11("e:Client"), SOAP_CLI_FAULT, "SOAP-ENV:Client", "bad request", "no such user"},
      {"Soap11OtherPrefix", fault11("s11:Server"), SOAP_SVR_FAULT, "SOAP-ENV:Server", "bad request",
       "no such user"},
      {"Soap11MustUnderstand", fault11("e:MustUnderstand"), SOAP_MUSTUNDERSTAND, "SOAP-ENV:MustUnderstand",
       "bad request", "no such user"},
      {"Soap11OwnCode", fault11("e:Custom"), SOAP_FAULT, "SOAP-ENV:Custom", "bad request", "no such user"},
      {"Soap11StringTwice", fault11("e:Client", "<faultstring>second</faultstring>"), SOAP_CLI_FAULT,
       "SOAP-ENV:Client", "bad request", "no such user"},
      {"Soap12Sender", fault12("e:Sender"), SOAP_CLI_FAULT, "SOAP-ENV:Sender", "bad request", "no such user"},
      {"Soap12Receiver", fault12("e:Receiver"), SOAP_SVR_FAULT, "SOAP-ENV:Receiver", "bad request",
       "no such user"},
      {"Soap12VersionMismatch", fault12("e:VersionMismatch"), SOAP_VERSIONMISMATCH,
       "SOAP-ENV:VersionMismatch", "bad request", "no such user"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case keeps a fault from an earlier case from satisfying the checks of
    // a later one.
    Context ctx;
    EXPECT_EQ(feedEnvelope(ctx, c.xml, readLoginResponse), c.error);
    ASSERT_NE(ctx->fault, nullptr);
    EXPECT_STREQ(*soap_faultcode(ctx), c.code);
    // Two accessors lead to the fault string, one returning the text and one the address of its
    // pointer; both must give the same text.
    EXPECT_STREQ(soap_fault_string(ctx), c.string);
    EXPECT_STREQ(*soap_faultstring(ctx), c.string);
    const char *detail = soap_fault_detail(ctx);
    ASSERT_NE(detail, nullptr);
    EXPECT_NE(std::string(detail).find(c.detail_part), std::string::npos) << detail;
  }
}

TEST(Envelope, Soap12FaultWithoutReasonGivesNoStringAndAnEmptyReason) {
  Context ctx;
  const std::string xml =
      envelope(kEnv12, "", "<e:Fault><e:Code><e:Value>e:Receiver</e:Value></e:Code></e:Fault>");
  EXPECT_EQ(feedEnvelope(ctx, xml, readLoginResponse), SOAP_SVR_FAULT);
  ASSERT_NE(ctx->fault, nullptr);
  EXPECT_EQ(soap_fault_string(ctx), nullptr);
  EXPECT_NE(ctx->fault->SOAP_ENV__Reason, nullptr);  // created, empty
  // This check has to come before soap_fault_detail is called, since that call creates the Detail
  // it finds missing. Asking for the detail therefore changes the fault even though it returns
  // null.
  EXPECT_EQ(ctx->fault->SOAP_ENV__Detail, nullptr);
  EXPECT_EQ(soap_fault_detail(ctx), nullptr);
  EXPECT_NE(ctx->fault->SOAP_ENV__Detail, nullptr);  // created, empty
  EXPECT_NE(ctx->fault->SOAP_ENV__Detail, nullptr);  // created, empty
}

// A nil calendaring status reads as no text only when "xsi" is bound to an
// XML Schema instance namespace; any dated one binds.
TEST(Envelope, OlderXmlSchemaInstanceNamespaceStillBindsToXsi) {
  const struct {
    const char *xsi;
    bool nil;
  } cases[] = {
      {"http://www.w3.org/2001/XMLSchema-instance", true},
      {"http://www.w3.org/1999/XMLSchema-instance", true},
      {"http://www.w3.org/2000/10/XMLSchema-instance", true},
      {"urn:not-the-schema-instance", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xsi);
    Context ctx;
    // The starting text differs from both expected results, null and the empty string, so a status
    // that was not assigned cannot pass.
    const char *status = "unset";
    const std::string xml =
        envelope(kEnv12, "", "<ns1:get-calendaring-resp xsi:nil=\"true\"></ns1:get-calendaring-resp>",
                 std::string(" xmlns:xsi=\"") + c.xsi + "\"");
    ASSERT_EQ(feedEnvelope(ctx, xml, [&](struct soap *s) {
                auto *w = soap_get___ns1__get_calendaringResponse(s, nullptr, "-ns1:get-calendaringResponse",
                                                                  "ns1:GenericStatusType");
                // A null wrapper leaves the status at its starting text; the returned error then
                // makes the assertion around the read fail.
                if (w) status = w->ns1__get_calendaring_resp;
                return s->error;
              }),
              SOAP_OK);
    // With a recognised namespace xsi:nil takes effect and the pointer is null. With the other one
    // the attribute has no such meaning, so the empty element reads as an empty string.
    if (c.nil)
      EXPECT_EQ(status, nullptr);
    else
      EXPECT_STREQ(status, "");
  }
}

}  // namespace
