/*
 * Keeps at most one shared policy per nature in a process-wide map guarded by a mutex, and
 * implements the Common Criteria policy as a fixed value and cipher list.
 */
#include "host/kfxnetutils/policies.h"

#include <map>
#include <mutex>
#include <utility>

namespace kfx {
namespace common {

namespace {

struct PolicyTable {
    std::mutex lock;
    std::map<int, std::shared_ptr<Policy>> policies;
};

PolicyTable& policyTable()
{
    static PolicyTable table;
    return table;
}

} // namespace

Policy::~Policy() = default;

std::shared_ptr<Policy> DefaultPoliciesStore::getPolicy(Policy::PolicyNature::Nature nature)
{
    PolicyTable& table = policyTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.policies.find(nature);
    // Copies the shared pointer under the lock, so the caller's policy stays alive if it is
    // replaced or cleared meanwhile. Using find avoids the empty entry that operator[] would
    // insert.
    return it == table.policies.end() ? nullptr : it->second;
}

void DefaultPoliciesStore::setPolicy(Policy::PolicyNature::Nature nature, std::shared_ptr<Policy> policy)
{
    PolicyTable& table = policyTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Empty pointers are never stored, so an entry found always holds a policy. Erasing a nature
    // that is absent does nothing.
    if (policy)
        table.policies[nature] = std::move(policy);
    else
        table.policies.erase(nature);
}

void DefaultPoliciesStore::clearPolicies()
{
    PolicyTable& table = policyTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.policies.clear();
}

} // namespace common

namespace http {

CommonCriteriaUsagePolicy::CommonCriteriaUsagePolicy(common::PolicyValue::Value value, std::string cipherSuites)
    : m_value(value), m_cipherSuites(std::move(cipherSuites))
{
}

common::Policy::PolicyNature::Nature CommonCriteriaUsagePolicy::getNature() const
{
    return PolicyNature::CommonCriteriaUsage;
}

common::PolicyValue::Value CommonCriteriaUsagePolicy::getValue() const
{
    return m_value;
}

const std::string& CommonCriteriaUsagePolicy::getCipherSuits() const
{
    return m_cipherSuites;
}

} // namespace http
} // namespace kfx
