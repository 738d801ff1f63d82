/*
 * Checks how a port is read out of an HTTP URL and how a configured port takes the place of the
 * default 8443 in one. The configured port is static, with 0 for no setting, and a modifier takes
 * it over when it is constructed. Tests therefore set the port before they make a modifier, and
 * the fixture puts it back to 0 afterwards.
 */
#include "host/kfxnetutils/httputils.h"
#include "host/kfxnetutils/tomcatport.h"

#include <gtest/gtest.h>

namespace {

using kfx::http::HttpUtils;
using kfx::netutils::TomcatPortModifier;

struct PortCase {
    const char* url;
    unsigned port;
};

TEST(ExtractPortFromHttpUrl, Table)
{
    // 0 is the failure value, which is why an explicit port 0 stands among the malformed rows. The
    // range ends at 65535, so 65536 gives 0, and the twenty-digit row shows that a number too
    // large for an integer must not wrap round to a usable port. A colon in the query is not a
    // port separator.
    const PortCase cases[] = {
        {"https://vel.example.com:8443", 8443},
        {"https://vel.example.com:8443/ORSASoap/service/v80", 8443},
        {"HTTPS://vel.example.com", 443},
        {"https://vel.example.com/path", 443},
        {"http://vel.example.com", 80},
        {"http://vel.example.com:", 80},           // empty port: the scheme's default
        {"https://192.0.2.10:8443", 8443},
        {"https://[2001:db8::1]:8443", 8443},
        {"https://[::1]", 443},
        {"https://[::1]:1/x?y#z", 1},
        {"https://user:pw@vel.example.com:9443", 9443},
        {"https://vel.example.com:65535", 65535},
        {"https://vel.example.com?q=a:1", 443},
        // malformed
        {"", 0},
        {"vel.example.com:8443", 0},                // no scheme
        {"://vel.example.com:8443", 0},
        {"https://", 0},                            // no host
        {"https://:8443", 0},
        {"https://vel.example.com:0", 0},
        {"https://vel.example.com:65536", 0},
        {"https://vel.example.com:99999999999999999999", 0},
        {"https://vel.example.com:84a3", 0},
        {"https://vel.example.com:-1", 0},
        {"https://2001:db8::1:8443", 0},            // IPv6 without brackets
        {"https://[2001:db8::1:8443", 0},           // unclosed bracket
        {"https://[not-an-address]:8443", 0},
        {"https://[::1]x:8443", 0},
        {"https://vel example.com", 0},
        {"ftp://vel.example.com", 0},               // no default port for the scheme
        {"ftp://vel.example.com:21", 21},
    };
    for (const PortCase& c : cases)
        EXPECT_EQ(c.port, HttpUtils::extractPortFromHttpUrl(c.url)) << c.url;
}

class TomcatPort : public ::testing::Test {
protected:
    void TearDown() override { TomcatPortModifier::setTomcatPort(0); }
};

TEST_F(TomcatPort, UnchangedWithoutSetting)
{
    EXPECT_EQ(0u, TomcatPortModifier::getTomcatPort());
    EXPECT_EQ("https://vel.example.com:8443", TomcatPortModifier().changeDefaultTomcatPort("https://vel.example.com:8443"));
}

TEST_F(TomcatPort, SettingReplacesOnlyTheDefaultPort)
{
    TomcatPortModifier::setTomcatPort(9443);
    TomcatPortModifier modifier;
    EXPECT_EQ("https://vel.example.com:9443", modifier.changeDefaultTomcatPort("https://vel.example.com:8443"));
    EXPECT_EQ("https://[::1]:9443/a", modifier.changeDefaultTomcatPort("https://[::1]:8443/a"));
    // Only an explicit 8443 is replaced. A URL without a port means the scheme's 443, so it stays
    // as it is.
    EXPECT_EQ("https://vel.example.com:7443", modifier.changeDefaultTomcatPort("https://vel.example.com:7443"));
    EXPECT_EQ("https://vel.example.com", modifier.changeDefaultTomcatPort("https://vel.example.com"));
    EXPECT_EQ("https://:8443", modifier.changeDefaultTomcatPort("https://:8443")); // malformed: left alone
    EXPECT_EQ(9443u, HttpUtils::extractPortFromHttpUrl(modifier.changeDefaultTomcatPort("https://192.0.2.10:8443")));
}

TEST_F(TomcatPort, OutOfRangeSettingIgnoredAndModifierKeepsItsPort)
{
    TomcatPortModifier::setTomcatPort(9443);
    TomcatPortModifier before;
    // 70000 is above 65535, so it is dropped and 9443 remains; 0 further down is accepted and
    // clears the setting.
    TomcatPortModifier::setTomcatPort(70000);
    EXPECT_EQ(9443u, TomcatPortModifier::getTomcatPort());
    TomcatPortModifier::setTomcatPort(0);
    // This modifier was made while 9443 was set and goes on using it, whereas the new one below
    // finds no setting and leaves 8443 alone.
    EXPECT_EQ("https://h:9443", before.changeDefaultTomcatPort("https://h:8443"));
    EXPECT_EQ("https://h:8443", TomcatPortModifier().changeDefaultTomcatPort("https://h:8443"));
}

} // namespace
