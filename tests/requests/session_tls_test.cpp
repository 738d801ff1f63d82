// The protocol versions a login allows under the host's Common Criteria
// policy, as the server sees them, while the policy comes and goes.
#include <string>

#include "host/kfxnetutils/policies.h"
#include "host/strguard/strguard.h"
#include "tests/requests/requests_fixture.h"

namespace reqtest {
namespace {

using kfx::common::DefaultPoliciesStore;
using kfx::common::Policy;
using kfx::common::PolicyValue;

class SessionTlsTest : public RequestsTest {
 protected:
  ~SessionTlsTest() override { DefaultPoliciesStore::clearPolicies(); }
};

// The context was set up without the policy, so TLS 1.3 is what it allowed
// then: the cap holds while the policy is active and goes with it.
TEST_F(SessionTlsTest, TheTls12CapFollowsThePolicyAtEachLogin) {
  const std::string suite = "ECDHE-ECDSA-AES128-GCM-SHA256";
  struct Step {
    const char* name;
    bool policy;          // a policy installed at all
    PolicyValue::Value value;
    std::string version;  // negotiated
  } steps[] = {
      {"no policy", false, PolicyValue::Inactive, "TLSv1.3"},
      {"policy active", true, PolicyValue::Active, "TLSv1.2"},
      {"policy inactive", true, PolicyValue::Inactive, "TLSv1.3"},
      {"policy active again", true, PolicyValue::Active, "TLSv1.2"},
      {"policy removed", false, PolicyValue::Inactive, "TLSv1.3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.policy)
      DefaultPoliciesStore::setPolicy(Policy::PolicyNature::CommonCriteriaUsage,
                                      std::make_shared<kfx::http::CommonCriteriaUsagePolicy>(step.value, suite));
    else
      DefaultPoliciesStore::clearPolicies();
    server.clearRecords();
    answer(loginAnswer());
    ASSERT_EQ(api().Login("localhost", "alice", SecString(kPassword), "", "7.1"), 0);
    // Each login opens a connection of its own.
    const auto connections = server.connections();
    ASSERT_EQ(connections.size(), 1u);
    const vsc::testkit::ConnectionInfo& login = connections[0];
    EXPECT_TRUE(login.handshakeDone);
    EXPECT_EQ(login.versionName, step.version);
    if (step.version == "TLSv1.2") {
      EXPECT_EQ(login.cipher, suite);
    }
  }
}

}  // namespace
}  // namespace reqtest
