// Getters, pointer readers, element dispatch, skipping and references, read
// inside a SOAP envelope the way the proxy reads a response.
#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// Opens the envelope and Body of `env`, then runs `step`; the message is
// closed (pending references resolved) when `step` succeeds.
int inBody(struct soap *soap, const std::string &env, const xml::Step &step) {
  // The || chain reads envelope, header and Body in the order of the document and stops at the
  // first failure, whose code is in s->error. The step therefore starts at the first child of
  // Body.
  return xml::feed(soap, env, [&](struct soap *s) {
    if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s)) return s->error;
    return step(s);
  });
}

TEST(XmlDispatch, EveryOperationReadsItsSampleResponse) {
  for (const Operation &op : operations()) {
    SCOPED_TRACE(op.name);
    xml::Context ctx;
    // Both reads share one context, so state left from the first message must not disturb the
    // second.
    EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(op.sample))), 0);
    // SOAP 1.1 envelopes are accepted as well.
    EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(op.sample, 1))), 0);
  }
}

TEST(XmlDispatch, FaultInPlaceOfTheResponse) {
  const std::string fault =
      "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
      "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">session expired"
      "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>";
  for (const Operation &op : operations()) {
    SCOPED_TRACE(op.name);
    xml::Context ctx;
    int err;
    {
      // The text is declared before the source that reads from its memory, so it is destroyed
      // after it. The block ends the source before the results are checked.
      std::string http = httpResponse(envelope(fault));
      InputSource in(ctx.get(), memorySource(http.data(), http.size()));
      err = op.recv(ctx.get());
    }
    EXPECT_EQ(err, SOAP_SVR_FAULT);  // the Receiver code
    EXPECT_STREQ(*soap_faultstring(ctx.get()), "session expired");
  }
}

TEST(XmlDispatch, GetterReadsOnlyTheResponseElement) {
  // resp points with href to an element v that only the versions text supplies; plain has no
  // reference.
  const std::string resp =
      "<ns1:login-resp vel-version=\"9\"><ns1:success><ns1:session-key>k</ns1:session-key>"
      "<ns1:service-versions href=\"#v\"/></ns1:success></ns1:login-resp>";
  const std::string plain =
      "<ns1:login-resp vel-version=\"9\"><ns1:success><ns1:session-key>k</ns1:session-key>"
      "</ns1:success></ns1:login-resp>";
  const std::string versions =
      "<ns1:ServiceVersionsType id=\"v\"><ns1:version>7</ns1:version></ns1:ServiceVersionsType>";
  // first is the first version text expected, or null when no versions are checked.
  struct Case { const char *name; int version; std::string body; int error; const char *first; };
  const Case cases[] = {
      {"SOAP 1.2: nothing after the response is looked at", 2, plain + "<ns1:nothing-fits/>", 0, nullptr},
      {"SOAP 1.1: a forward reference is filled from the later element", 1, resp + versions, 0, "7"},
      // The engine skips an independent element that nothing fits instead of
      // failing with SOAP_TAG_MISMATCH.
      {"SOAP 1.1: an element after the response that nothing fits", 1, plain + "<ns1:nothing-fits/>",
       0, nullptr},
      {"SOAP 1.1: a reference whose element never comes", 1, resp, SOAP_MISSING_ID, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    // r is declared outside the step because a forward reference is resolved only when the message
    // is closed, after the step has returned.
    ns1__LoginStatusType r;
    r.soap_default(ctx);
    int err = inBody(ctx.get(), envelope(c.body, c.version), [&](struct soap *s) {
      r.soap_get(s, "ns1:login-resp", nullptr);
      return s->error;
    });
    EXPECT_EQ(err, c.error);
    if (err) continue;
    // The value 1 marks success as the member in use, so it is checked before the union is read.
    ASSERT_EQ(r.__union_LoginStatusType, 1);
    auto *sv = r.union_LoginStatusType.success->service_versions;
    if (!c.first) continue;
    ASSERT_NE(sv, nullptr);
    ASSERT_EQ(sv->__sizeversion, 1);
    EXPECT_STREQ(sv->version[0], c.first);
  }
}

TEST(XmlDispatch, IdsAndReferences) {
  // filled: what the referring item points to once the message has been read
  // ("-" for nothing checked, "null name" for an object without a name).
  struct Case { const char *name; std::string body; int error; const char *filled; };
  const Case cases[] = {
      {"two elements with one id",
       "<ns1:get-im-domains-resp><ns1:domain id=\"d\" name=\"a\"/><ns1:domain id=\"d\" name=\"b\"/>"
       "</ns1:get-im-domains-resp>",
       SOAP_DUPLICATE_ID, "-"},
      // The reference registers the type its reader expects under the id, so
      // the element that bears the id is read as that type whatever its tag:
      // the item points to a domain read from it, which has no name.
      {"href to an element of another class",
       "<ns1:get-im-domains-resp><ns1:domain href=\"#x\"/></ns1:get-im-domains-resp>"
       "<ns1:ServiceVersionsType id=\"x\"><ns1:version>7</ns1:version></ns1:ServiceVersionsType>",
       0, "null name"},
      {"href to an element of the same class",
       "<ns1:get-im-domains-resp><ns1:domain href=\"#x\"/></ns1:get-im-domains-resp>"
       "<ns1:IMDomainType id=\"x\" name=\"later\"/>",
       0, "later"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    ns1__IMDomainListType r;
    r.soap_default(ctx);
    // SOAP 1.1 is chosen because the targets with id x stand after the response in the Body, where
    // the 1.2 reader does not look.
    int err = inBody(ctx.get(), envelope(c.body, 1), [&](struct soap *s) {
      r.soap_get(s, "ns1:get-im-domains-resp", nullptr);
      return s->error;
    });
    EXPECT_EQ(err, c.error);
    if (std::string(c.filled) == "-" || err) continue;
    ASSERT_EQ(r.__sizedomain, 1);
    ASSERT_NE(r.domain[0], nullptr);
    // Wrapping in std::string compares the text; two char pointers would be compared by address.
    if (std::string(c.filled) == "null name")
      EXPECT_EQ(r.domain[0]->name, nullptr);
    else
      EXPECT_STREQ(r.domain[0]->name, c.filled);
  }
}

TEST(XmlDispatch, NilAndMismatchedPointerMembers) {
  xml::Context ctx;
  ns1__ServiceVersionsType **slot = nullptr;
  // The steps use EXPECT_ macros, since ASSERT_ contains a plain return and would not compile in a
  // lambda that returns int.
  int err = inBody(ctx.get(), envelope("<ns1:other/><ns1:sv xsi:nil=\"true\"/>"), [&](struct soap *s) {
    // Another tag: nothing read, the element stays for the next reader.
    EXPECT_EQ(soap_in_PointerTons1__ServiceVersionsType(s, "ns1:sv", nullptr, nullptr), nullptr);
    EXPECT_EQ(s->error, SOAP_TAG_MISMATCH);
    // The mismatch left ns1:other in place, so it has to be skipped before the reader can reach
    // ns1:sv.
    EXPECT_EQ(soap_ignore_element(s), 0);
    slot = soap_in_PointerTons1__ServiceVersionsType(s, "ns1:sv", nullptr, nullptr);
    return s->error;
  });
  EXPECT_EQ(err, 0);
  // A nil element is a success without an object: the returned slot exists and holds a null
  // pointer, while a null slot means that nothing was read.
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, nullptr);
}

// The reserved attributes are known by their namespace and local name,
// whatever the prefix; a name that shares only the local part or only the
// prefix is an ordinary attribute.
TEST(XmlDispatch, ReservedAttributesByNamespaceAndLocalName) {
  // The quotes are part of the value, so it can be put right after the equals sign of a namespace
  // declaration.
  const std::string xsiNs = "\"http://www.w3.org/2001/XMLSchema-instance\"";
  // type is the text expected in s->type, which is empty and not null when no xsi:type was found.
  // null, mu and other are the expected flags.
  struct Case { const char *name; int version; std::string attrs; const char *type; int null, mu, other; };
  // In the q and e cases the declaration stands after the attribute that uses its prefix, so the
  // name can be resolved only once the whole start tag has been read.
  const Case cases[] = {
      {"xsi:type", 2, "xsi:type=\"xsd:int\"", "xsd:int", 0, 0, 0},
      {"type under another prefix bound to xsi", 2, "q:type=\"t\" xmlns:q=" + xsiNs, "t", 0, 0, 0},
      {"unprefixed type in the xsi default namespace", 2, "type=\"t\" xmlns=" + xsiNs, "t", 0, 0, 0},
      {"unprefixed type", 2, "type=\"t\"", "", 0, 0, 0},
      {"type in another namespace", 2, "ns1:type=\"t\"", "", 0, 0, 0},
      {"longer local name under xsi", 2, "xsi:types=\"t\" xsi:ni=\"true\"", "", 0, 0, 0},
      {"nil after an ordinary attribute", 2, "nickname=\"n\" xsi:nil=\"true\"", "", 1, 0, 0},
      {"null, SOAP 1.1", 1, "xsi:null=\"1\"", "", 1, 0, 0},
      {"nil in another namespace", 2, "ns1:nil=\"true\"", "", 0, 0, 0},
      {"mustUnderstand under another prefix", 2,
       "e:mustUnderstand=\"true\" xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"", "", 0, 1, 0},
      {"mustUnderstand without a prefix", 2, "mustUnderstand=\"true\"", "", 0, 0, 0},
      {"role of another node", 2, "SOAP-ENV:role=\"urn:other\"", "", 0, 0, 1},
      {"actor of another node, SOAP 1.1", 1, "SOAP-ENV:actor=\"urn:other\"", "", 0, 0, 1},
      {"role in another namespace", 2, "ns1:role=\"urn:other\"", "", 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    int err = inBody(ctx.get(), envelope("<ns1:x " + c.attrs + "/>", c.version), [&](struct soap *s) {
      // Peeking parses the start tag with its attributes and sets the fields checked below,
      // without consuming the element.
      if (soap_peek_element(s)) return s->error;
      EXPECT_STREQ(s->type, c.type);
      EXPECT_EQ(s->null, c.null);
      EXPECT_EQ(s->mustUnderstand, c.mu);
      EXPECT_EQ(s->other, c.other);
      return SOAP_EOF;  // stop here: the message is not closed
    });
    // err is 0 although the step returned SOAP_EOF: that value only ends the reading, and the
    // result follows s->error.
    EXPECT_EQ(err, 0);
  }
}

TEST(XmlDispatch, SkippingElements) {
  struct Case { const char *name; std::string body; int error; const char *next; };
  std::string deep;
  for (int i = 0; i < 70; ++i) deep = "<ns1:d>" + deep + "</ns1:d>";
  const Case cases[] = {
      {"nested children and text skipped whole",
       "<x:a xmlns:x=\"urn:x\">t<b><c>u</c>v</b><d/></x:a><ns1:next/>", 0, "ns1:next"},
      {"element in the envelope namespace refused", "<SOAP-ENV:Header/><ns1:next/>",
       SOAP_TAG_MISMATCH, "SOAP-ENV:Header"},
      {"mustUnderstand element refused",
       "<ns1:x SOAP-ENV:mustUnderstand=\"true\"/><ns1:next/>", SOAP_MUSTUNDERSTAND, "ns1:x"},
      // Every descendant of a skipped element meets the same refusals.
      {"mustUnderstand element nested in a skipped one",
       "<ns1:x><ns1:y SOAP-ENV:mustUnderstand=\"1\"/></ns1:x><ns1:next/>", SOAP_MUSTUNDERSTAND, "ns1:y"},
      {"mustUnderstand element after text, two levels down",
       "<ns1:x>t<ns1:y>u<ns1:z SOAP-ENV:mustUnderstand=\"true\"/></ns1:y></ns1:x><ns1:next/>",
       SOAP_MUSTUNDERSTAND, "ns1:z"},
      {"mustUnderstand element nested, addressed to another node",
       "<ns1:x><ns1:y SOAP-ENV:mustUnderstand=\"true\" SOAP-ENV:role=\"urn:other\"/></ns1:x><ns1:next/>", 0,
       "ns1:next"},
      {"Fault nested in a skipped element",
       "<ns1:x><SOAP-ENV:Fault><SOAP-ENV:Reason/></SOAP-ENV:Fault></ns1:x><ns1:next/>", SOAP_TAG_MISMATCH,
       "SOAP-ENV:Fault"},
      {"envelope namespace under another prefix, nested",
       "<ns1:x><ns1:y><e:Body xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"/></ns1:y></ns1:x>"
       "<ns1:next/>", SOAP_TAG_MISMATCH, "e:Body"},
      {"envelope namespace declared on the skipped element",
       "<ns1:x xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Header/></ns1:x><ns1:next/>",
       SOAP_TAG_MISMATCH, "e:Header"},
      {"element with an id that no reader fits, skipped whole",
       "<ns1:x id=\"q\">t<ns1:y id=\"r\">u</ns1:y></ns1:x><ns1:next/>", 0, "ns1:next"},
      {"nesting deeper than the limit", deep + "<ns1:next/>", SOAP_LEVEL, nullptr},
      {"end of the enclosing element", "", SOAP_NO_TAG, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    std::string next;
    int err = inBody(ctx.get(), envelope(c.body), [&](struct soap *s) {
      int e = soap_ignore_element(s);
      if (c.next && !soap_peek_element(s)) next = s->tag;
      s->error = e;
      return SOAP_EOF;  // stop here: the message is not closed
    });
    EXPECT_EQ(err, c.error);
    if (c.next) { EXPECT_EQ(next, c.next); }
  }
}

// An element with an id is read, not skipped, and a reference finds it: as
// an unknown child inside the response, or after it in the Body, where a
// reference read first has registered the type its reader expects, so the
// element is read as that type whatever its tag.
TEST(XmlDispatch, ElementsWithIdsAreReadForTheirReferences) {
  struct Case { const char *name; std::string body; };
  const Case cases[] = {
      {"unknown child of the response",
       "<ns1:get-im-domains-resp><ns1:x/><ns1:domain href=\"#d\"/>"
       "<ns1:IMDomainType id=\"d\" name=\"found\"/></ns1:get-im-domains-resp>"},
      {"independent element found by its registered id",
       "<ns1:get-im-domains-resp><ns1:domain href=\"#d\"/></ns1:get-im-domains-resp>"
       "<ns1:anything id=\"d\" name=\"found\"/>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    ns1__IMDomainListType r;
    r.soap_default(ctx);
    int err = inBody(ctx.get(), envelope(c.body, 1), [&](struct soap *s) {
      r.soap_get(s, "ns1:get-im-domains-resp", nullptr);
      return s->error;
    });
    ASSERT_EQ(err, 0);
    // The count stays 1 in the first case because IMDomainType is read only as the target of #d
    // and not as a further list item.
    ASSERT_EQ(r.__sizedomain, 1);
    ASSERT_NE(r.domain[0], nullptr);
    EXPECT_STREQ(r.domain[0]->name, "found");
  }
}

// A read of an element with an id that fails fails the skip with its error,
// whether the element is skipped itself, nested in skipped content or stands
// after the response (SOAP 1.1): the object registered under the id is never
// handed to a reference, and a read that already took the element's end tag
// does not make the skip swallow the end tag of its parent.
TEST(XmlDispatch, AFailedReadOfAnElementWithAnIdFailsTheSkip) {
  struct Case { const char *name; const char *op; int version; std::string body; int error; };
  const std::string policyRef = "<ns1:get-privacy-policy-resp><ns1:default-policy ref=\"v\"/>";
  const Case cases[] = {
      // The value the dispatcher creates for a self-closing element was
      // never set: there is no value for the reference to take.
      {"self-closing, nested", "get_privacy_policy", 2,
       policyRef + "<y><x id=\"v\"/></y></ns1:get-privacy-policy-resp>", SOAP_EMPTY},
      {"self-closing, skipped itself", "get_privacy_policy", 2,
       policyRef + "<x id=\"v\"/></ns1:get-privacy-policy-resp>", SOAP_EMPTY},
      {"SOAP 1.1: self-closing, after the response", "get_privacy_policy", 1,
       "<ns1:get-privacy-policy-resp><ns1:default-policy href=\"#v\"/></ns1:get-privacy-policy-resp><x id=\"v\"/>",
       SOAP_EMPTY},
      {"text that is no value, nested, end tag taken by the read", "get_privacy_policy", 2,
       policyRef + "<y><x id=\"v\">bogus</x><z/></y><ns1:default-policy>politeblocking</ns1:default-policy>"
       "</ns1:get-privacy-policy-resp>", SOAP_TYPE},
      {"text that is no value, skipped itself", "get_privacy_policy", 2,
       policyRef + "<x id=\"v\">bogus</x><z/></ns1:get-privacy-policy-resp>", SOAP_TYPE},
      {"blank text, nested two levels down", "get_privacy_policy", 2,
       policyRef + "<y><w><x id=\"v\"> </x></w></y></ns1:get-privacy-policy-resp>", SOAP_EMPTY},
      {"an id defined twice, nested", "get_im_domains", 2,
       "<ns1:get-im-domains-resp><ns1:domain id=\"d\" name=\"a\"/><y><z id=\"d\" name=\"b\"/></y>"
       "</ns1:get-im-domains-resp>", SOAP_DUPLICATE_ID},
      // The choice-only reader refuses an unknown first child after it has
      // taken the start tag; the rest of the element is not skipped instead.
      {"SOAP 1.1: an element after the response whose read fails", "get_onetime_password", 1,
       "<ns1:get-onetime-password-resp href=\"#p\"/><ns1:anything id=\"p\"><ns1:x/><ns1:success>"
       "<ns1:password>1</ns1:password></ns1:success></ns1:anything>", SOAP_TAG_MISMATCH},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    std::string back = "not read";
    readBack = &back;
    const int err = readResponse(ctx.get(), operation(c.op), httpResponse(envelope(c.body, c.version)));
    readBack = nullptr;
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(back, "");  // nothing was made of the answer
  }
}

// A read that takes the whole element, end tag included, and gives nothing
// (a nil string) is no failure: the skip goes on at the level it was at.
TEST(XmlDispatch, ANilElementWithAnIdReadInsideSkippedContent) {
  for (const char *nil : {"<ns1:x id=\"s\" xsi:nil=\"true\"></ns1:x>", "<ns1:x id=\"s\" xsi:nil=\"true\"/>"}) {
    SCOPED_TRACE(nil);
    xml::Context ctx;
    std::string next;
    const std::string body = "<ns1:a ref=\"s\"/><ns1:y>" + std::string(nil) + "<ns1:z/></ns1:y><ns1:next/>";
    int err = inBody(ctx.get(), envelope(body), [&](struct soap *s) {
      char *a = nullptr;
      if (!soap_in_string(s, "ns1:a", &a, nullptr)) return s->error;  // expects a string under "s"
      int e = soap_ignore_element(s);
      if (!soap_peek_element(s)) next = s->tag;
      s->error = e;
      return SOAP_EOF;  // stop here: the message is not closed
    });
    EXPECT_EQ(err, 0);
    EXPECT_EQ(next, "ns1:next");
  }
}

TEST(XmlDispatch, ElementDispatchByIdTypeAndTag) {
  struct Case { const char *name; std::string body; int type; int error; };
  // An unknown xsi:type does not fail by itself: the logout element is then found by its tag. Only
  // the last case, where neither the type nor the tag is known, ends in SOAP_TAG_MISMATCH.
  const Case cases[] = {
      {"by tag", "<ns1:login><ns1:username>u</ns1:username></ns1:login>", SOAP_TYPE__ns1__login, 0},
      {"by xsi:type", "<any xsi:type=\"xsd:string\">text</any>", SOAP_TYPE_string, 0},
      {"by tag when the xsi:type is unknown", "<ns1:logout xsi:type=\"ns1:NoSuchType\"/>",
       SOAP_TYPE__ns1__logout, 0},
      {"by complex type name", "<ns1:IMDomainType name=\"n\"/>", SOAP_TYPE_ns1__IMDomainType, 0},
      {"nothing fits", "<ns1:nothing xsi:type=\"ns1:nothing\"/>", 0, SOAP_TAG_MISMATCH},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    // The start value is none of the expected ones, so the 0 of the last case must have been
    // written by the call.
    int type = -7;
    void *got = nullptr;
    std::string stillThere;
    inBody(ctx.get(), envelope(c.body), [&](struct soap *s) {
      got = soap_getelement(s, nullptr, &type);
      // On failure the element must still be there, so its tag is peeked; the error is saved
      // around this because the peek sets it anew.
      int e = s->error;
      if (!got && !soap_peek_element(s)) stillThere = s->tag;
      s->error = e;
      return SOAP_EOF;
    });
    EXPECT_EQ(type, c.type);
    // The step ends with SOAP_EOF, so the engine's own error field is checked instead of the
    // result of inBody.
    EXPECT_EQ(ctx->error, c.error);
    if (c.error) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(stillThere, "ns1:nothing");  // nothing consumed
      continue;
    }
    ASSERT_NE(got, nullptr);
    // soap_getelement returns an untyped pointer, and only the type number tells what it points
    // to. For a string it is the char pointer itself, not a pointer to one.
    if (c.type == SOAP_TYPE__ns1__login) { EXPECT_STREQ(static_cast<_ns1__login *>(got)->username, "u"); }
    if (c.type == SOAP_TYPE_string) { EXPECT_STREQ(static_cast<char *>(got), "text"); }
    if (c.type == SOAP_TYPE_ns1__IMDomainType) {
      EXPECT_STREQ(static_cast<ns1__IMDomainType *>(got)->name, "n");
    }
  }
}

TEST(XmlDispatch, CalendaringStatusGetters) {
  // status is the expected text; null means a nil status when error is 0, and is unused otherwise.
  struct Case { const char *name; Mode mode; std::string body; int error; const char *status; };
  const Case cases[] = {
      {"status text", kLenient, "<ns1:get-calendaring-resp>on</ns1:get-calendaring-resp>", 0, "on"},
      {"further elements not read", kLenient,
       "<ns1:get-calendaring-resp>on</ns1:get-calendaring-resp><ns1:junk><x/></ns1:junk>", 0, "on"},
      {"nil status", kLenient, "<ns1:get-calendaring-resp xsi:nil=\"true\"/>", 0, nullptr},
      {"fault in the body", kLenient, "<SOAP-ENV:Fault/>", SOAP_TAG_MISMATCH, nullptr},
      {"empty body", kLenient, "", SOAP_NO_TAG, nullptr},
      {"other element first, strict", kStrict, "<ns1:other/>", SOAP_TAG_MISMATCH, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx(engineMode(c.mode));
    __ns1__get_calendaringResponse *w = nullptr;
    inBody(ctx.get(), envelope(c.body), [&](struct soap *s) {
      // The wrapper has no element of its own in these bodies: its member is read straight from
      // the child of Body.
      w = soap_get___ns1__get_calendaringResponse(s, nullptr, "-ns1:get-calendaringResponse",
                                                   "ns1:GenericStatusType");
      // Success still ends in SOAP_EOF, so the message is not closed; in the second case ns1:junk
      // is left unread behind the status.
      return s->error ? s->error : SOAP_EOF;
    });
    EXPECT_EQ(ctx->error, c.error);
    if (c.error) {
      // A failed read gives no wrapper at all, while a nil status gives a wrapper whose member is
      // null.
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    if (c.status)
      EXPECT_STREQ(w->ns1__get_calendaring_resp, c.status);
    else
      EXPECT_EQ(w->ns1__get_calendaring_resp, nullptr);
  }
}

}  // namespace
}  // namespace vsc::xmltest
