#pragma once
// The host's policy store. By default it holds no policy; a host (or a test)
// installs one per nature with DefaultPoliciesStore::setPolicy.

#include <memory>
#include <string>

namespace kfx {
namespace common {

struct PolicyValue {
    enum Value {
        Inactive = 0,
        Active = 1,
    };
};

class Policy {
public:
    struct PolicyNature {
        enum Nature {
            CommonCriteriaUsage = 8,
        };
    };

    virtual ~Policy();
    virtual PolicyNature::Nature getNature() const = 0;
};

class DefaultPoliciesStore {
public:
    // The policy of the given nature, or an empty pointer when the host has none.
    static std::shared_ptr<Policy> getPolicy(Policy::PolicyNature::Nature nature);

    // Installs (or, with an empty pointer, removes) the policy of a nature.
    static void setPolicy(Policy::PolicyNature::Nature nature, std::shared_ptr<Policy> policy);
    static void clearPolicies();
};

} // namespace common

namespace http {

// Common Criteria mode: while its value is Active, TLS is limited to 1.2 and up
// and the connections use the policy's cipher list.
class CommonCriteriaUsagePolicy : public common::Policy {
public:
    CommonCriteriaUsagePolicy(common::PolicyValue::Value value, std::string cipherSuites);

    PolicyNature::Nature getNature() const override;
    common::PolicyValue::Value getValue() const;
    // A cipher list in the TLS library's syntax (SSL_CTX_set_cipher_list).
    const std::string& getCipherSuits() const;

private:
    common::PolicyValue::Value m_value;
    std::string m_cipherSuites;
};

} // namespace http
} // namespace kfx
