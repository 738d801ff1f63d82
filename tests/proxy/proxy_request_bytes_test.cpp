// The request goes out serialized once: its body is byte for byte what the
// engine writes for the same envelope, header and request element, and its
// Content-Length counts exactly those bytes, also when a hook of the engine's
// counting pass was set before and when the request is large.

#include "tests/proxy/proxy_fixture.h"

#include "tests/xml/xml_io.h"

#include <string>
#include <vector>

namespace vsc::proxytest {
namespace {

// The envelope the engine writes for `put` in a context set up as the
// proxy sets up every request (SOAP 1.2, no encoding style, the header).
template <class Put>
std::string engineWrites(_ns1__session_key* key, Put put) {
    OrsaSoapServiceBindingProxy ref(kClientMode);
    if (key)
        ref.soap_header(key);
    soap_set_version(&ref, 2);
    ref.encodingStyle = nullptr;
    std::string out;
    EXPECT_EQ(SOAP_OK, vsc::binding::xml::captureEnvelope(&ref, put, out));
    ref.soap_noheader();
    return out;
}

int countBytes(struct soap* soap, const char*, size_t n) {
    *static_cast<size_t*>(soap->user) += n;
    return SOAP_OK;
}

TEST_F(ProxyTest, TheRequestIsWhatTheEngineWritesForIt) {
    _ns1__session_key key;
    key.soap_default(&proxy_);
    char keyText[] = "s\xc3\xa9ssion&<key>";
    key.__item = keyText;

    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i)  // about 20 KB: more than one TLS record and engine buffer
        texts.push_back("persona" + std::to_string(i) + "@example.com \"&<>\" \xe2\x82\xac");
    std::vector<_ns1__PersonaListType_persona_id> ids(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        ids[i].soap_default(&proxy_);
        ids[i].__item = const_cast<char*>(texts[i].c_str());
    }
    struct Case {
        const char* name;
        _ns1__session_key* key;
        int personas;
        bool earlierHook;
    };
    const Case cases[] = {
        {"no header, one persona", nullptr, 1, false},
        {"session-key header, escaped texts", &key, 20, false},
        {"large request", &key, 400, false},
        {"a counting hook set before", &key, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ns1__PersonaListType list;
        list.soap_default(&proxy_);
        list.__sizepersona_id = c.personas;
        list.persona_id = ids.data();
        if (c.key)
            proxy_.soap_header(c.key);
        else
            proxy_.soap_noheader();
        size_t hooked = 0;
        if (c.earlierHook) {
            proxy_.fpreparesend = countBytes;
            proxy_.user = &hooked;
        }
        ASSERT_EQ(SOAP_OK, proxy_.get_contact_info(&list, &info_)) << proxy_.soap_fault_string();
        proxy_.fpreparesend = nullptr;
        proxy_.user = nullptr;
        proxy_.soap_noheader();
        proxy_.destroy();

        __ns1__get_contact_info wrapper;
        wrapper.ns1__get_contact_info = &list;
        const std::string expected = engineWrites(c.key, [&](struct soap* s) {
            soap_serialize___ns1__get_contact_info(s, &wrapper);
            return soap_put___ns1__get_contact_info(s, &wrapper, "-ns1:get-contact-info", "");
        });
        const testkit::Request r = lastRequest();
        EXPECT_EQ(expected, r.body);
        EXPECT_EQ(std::to_string(r.body.size()), r.header("Content-Length").value_or("none"));
        if (c.earlierHook) {
            EXPECT_EQ(r.body.size(), hooked) << "the earlier hook sees the counted bytes once";
        }
    }
}

}  // namespace
}  // namespace vsc::proxytest
