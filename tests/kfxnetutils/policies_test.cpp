/*
 * Checks the process-wide policy table: empty at first, then filled, replaced and emptied for one
 * policy nature, and read back through the base type. The table is static, so the fixture clears
 * it after each test to keep the tests independent of their order.
 */
#include "host/kfxnetutils/policies.h"

#include <gtest/gtest.h>

namespace {

using kfx::common::DefaultPoliciesStore;
using kfx::common::Policy;
using kfx::common::PolicyValue;
using kfx::http::CommonCriteriaUsagePolicy;

constexpr Policy::PolicyNature::Nature kCommonCriteria = Policy::PolicyNature::CommonCriteriaUsage;

class PoliciesStore : public ::testing::Test {
protected:
    void TearDown() override { DefaultPoliciesStore::clearPolicies(); }
};

TEST_F(PoliciesStore, HoldsNoPolicyByDefault)
{
    EXPECT_EQ(8, kCommonCriteria);
    EXPECT_FALSE(DefaultPoliciesStore::getPolicy(kCommonCriteria));
}

TEST_F(PoliciesStore, GivesTheInstalledCommonCriteriaPolicy)
{
    DefaultPoliciesStore::setPolicy(kCommonCriteria,
        std::make_shared<CommonCriteriaUsagePolicy>(PolicyValue::Active, "ECDHE-ECDSA-AES256-GCM-SHA384"));

    std::shared_ptr<Policy> policy = DefaultPoliciesStore::getPolicy(kCommonCriteria);
    // The table hands out the base type, so the cast shows that the concrete class is intact and
    // gives access to the cipher text.
    auto* cc = dynamic_cast<CommonCriteriaUsagePolicy*>(policy.get());
    ASSERT_NE(nullptr, cc);
    EXPECT_EQ(1, cc->getValue());
    EXPECT_EQ("ECDHE-ECDSA-AES256-GCM-SHA384", cc->getCipherSuits());
    EXPECT_EQ(kCommonCriteria, cc->getNature());
}

TEST_F(PoliciesStore, ReplacingAndRemovingAPolicy)
{
    DefaultPoliciesStore::setPolicy(kCommonCriteria, std::make_shared<CommonCriteriaUsagePolicy>(PolicyValue::Active, "a"));
    // A second policy of the same nature takes the place of the first: Active with "a" gives way
    // to Inactive with "b".
    DefaultPoliciesStore::setPolicy(kCommonCriteria, std::make_shared<CommonCriteriaUsagePolicy>(PolicyValue::Inactive, "b"));
    auto cc = std::dynamic_pointer_cast<CommonCriteriaUsagePolicy>(DefaultPoliciesStore::getPolicy(kCommonCriteria));
    ASSERT_TRUE(cc);
    EXPECT_EQ(PolicyValue::Inactive, cc->getValue());

    // A caller's reference outlives the removal.
    DefaultPoliciesStore::setPolicy(kCommonCriteria, nullptr);
    EXPECT_FALSE(DefaultPoliciesStore::getPolicy(kCommonCriteria));
    EXPECT_EQ("b", cc->getCipherSuits());
}

} // namespace
