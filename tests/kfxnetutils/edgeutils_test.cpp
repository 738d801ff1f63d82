/*
 * Checks three small pieces that edge mode rests on: the plain location value, the process-wide
 * slot for the edge utilities with a scripted implementation in it, and the reduction of a
 * location to a TLS server name. The scripted object is first given its answers, then called, then
 * asked what it was called with. Because the slot is shared by the whole process, the test that
 * fills it does so in an inner scope.
 */
#include "host/kfxnetutils/edgeutils.h"
#include "host/kfxnetutils/scriptededgeutils.h"
#include "host/kfxnetutils/sniutil.h"

#include <gtest/gtest.h>

namespace {

using kfx::edge::EdgeServiceLocation;
using kfx::edge::EdgeUtils;
using kfx::edge::ScopedEdgeUtils;
using kfx::edge::ScriptedEdgeUtils;
using kfx::netutils::SNIUtil;

TEST(EdgeServiceLocation, DefaultIsDirectMode)
{
    EdgeServiceLocation location;
    EXPECT_TRUE(location.location.empty());
    EXPECT_EQ(0u, location.value1);
    EXPECT_EQ(0u, location.value2);
}

TEST(EdgeUtils, NoneUntilTheHostInstallsSome)
{
    EXPECT_FALSE(EdgeUtils::getInstance());
    auto scripted = std::make_shared<ScriptedEdgeUtils>();
    {
        // Leaving the inner block empties the slot again, although scripted itself lives on in the
        // test.
        ScopedEdgeUtils installed(scripted);
        std::shared_ptr<EdgeUtils> copy = EdgeUtils::getInstance();
        EXPECT_EQ(scripted, copy);
    }
    EXPECT_FALSE(EdgeUtils::getInstance());
}

TEST(ScriptedEdgeUtils, AnswersInOrderThenTheDefaultAndRecordsCalls)
{
    ScriptedEdgeUtils edge;
    edge.queueAnswer({"https://gw1.example/x", "https://gw2.example/x"}, EdgeUtils::kStatusOk, "ok");
    edge.queueAnswer({}, EdgeUtils::kStatusCredentialsRefused);
    EdgeServiceLocation location{"gw.example:443", 7, 9};

    auto first = edge.transformUrl("https://vel.example:8443", location);
    EXPECT_EQ(0, first.status);
    ASSERT_EQ(2u, first.urls.size());
    EXPECT_EQ("https://gw1.example/x", first.urls.front());
    EXPECT_EQ("ok", first.text);
    // Each call uses up one queued answer, so the second gets the refusal (5) and the third, with
    // the queue empty, falls back to -1.
    EXPECT_EQ(5, edge.transformUrl("u", location).status);
    EXPECT_EQ(-1, edge.transformUrl("u", location).status);

    auto calls = edge.calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("https://vel.example:8443", calls[0].url);
    EXPECT_EQ("gw.example:443", calls[0].location.location);
    EXPECT_EQ(9u, calls[0].location.value2);
}

TEST(SNIUtil, HostPartOfTheLocation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"gw.example.com", "gw.example.com"},
        {"gw.example.com:443", "gw.example.com"},
        {"https://gw.example.com:8443/ragw", "gw.example.com"},
        {"gw.example.com/ragw", "gw.example.com"},
        {"user@gw.example.com:443", "gw.example.com"},
        // IP addresses are never sent as server names
        {"192.0.2.1", ""},
        {"192.0.2.1:443", ""},
        {"[2001:db8::1]:443", ""},
        {"https://[::1]", ""},
        // nothing usable
        {"", ""},
        {"gw example.com", ""},
        {":443", ""},
        {"2001:db8::1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, SNIUtil::getServerNameForSNI(c.first)) << c.first;
}

} // namespace
