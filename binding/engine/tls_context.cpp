// TLS context set-up: the engine's own steps, then the protocol options under
// the host's Common Criteria usage policy.

#include "binding/engine/engine_state.h"
#include "host/kfxnetutils/policies.h"

#include <openssl/ssl.h>

#include <cstring>
#include <memory>

namespace vsc::engine {
namespace {

bool commonCriteriaActive() {
    try {
        const std::shared_ptr<kfx::common::Policy> policy =
            kfx::common::DefaultPoliciesStore::getPolicy(kfx::common::Policy::PolicyNature::CommonCriteriaUsage);
        const auto cc = std::dynamic_pointer_cast<kfx::http::CommonCriteriaUsagePolicy>(policy);
        return cc && cc->getValue() == kfx::common::PolicyValue::Active;
    } catch (...) {
        // No usable policy: the ordinary options.
        return false;
    }
}

// The compatibility workarounds, no SSL 2.0 and no session tickets, then what
// the flags the caller asked for rule out.
uint64_t ordinaryOptions(unsigned short askedFlags) {
    uint64_t options = SSL_OP_ALL | SSL_OP_NO_SSLv2 | SSL_OP_NO_TICKET;
    if (asksSsl3Only(askedFlags))
        options |= SSL_OP_NO_TLSv1;
    if (asksTls10Only(askedFlags))
        options |= SSL_OP_NO_SSLv3;
    return options;
}

constexpr uint64_t kCommonCriteriaRefusals = SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;

// The engine's wording of its set-up failures, and the system's.
struct FailureText {
    const char* engine;
    const char* ours;
};
constexpr FailureText kFailureTexts[] = {
    {"Can't read CA PEM file", "Can't read CA file"},
    {"Can't read default CA PEM file and/or directory", "Can't read default CA file and/or directory"},
    {"Can't find or read certificate in private key PEM file", "Can't read certificate key file"},
    {"Can't read private key PEM file", "Can't read key file"},
    {"Can't generate RSA key", "Can't set RSA key"},
    {"Can't read DH PEM file", "Can't read DH file"},
    {"Can't generate DH parameters", "Can't set DH parameters"},
};

int engineFailure(struct soap* soap, int err) {
    const char** detail = soap_faultdetail(soap);
    if (detail && *detail) {
        for (const FailureText& t : kFailureTexts) {
            if (std::strcmp(*detail, t.engine) == 0) {
                *detail = t.ours;
                break;
            }
        }
    }
    return err;
}

// 0 stands for the lowest version the library supports.
bool lowerThan(int version, int floor) { return floor != 0 && (version == 0 || version < floor); }
// 0 stands for the highest one.
bool higherThan(int version, int ceiling) { return ceiling != 0 && (version == 0 || version > ceiling); }

// What the context may speak: options, and the version range (0: no limit).
struct ProtocolLimits {
    uint64_t options;
    int floor;
    int ceiling;
};

ProtocolLimits protocolLimits(unsigned short askedFlags, int systemFloor, bool commonCriteria) {
    if (!commonCriteria)
        return {ordinaryOptions(askedFlags), systemFloor, 0};
    // Only TLS 1.2: TLS 1.3 suites are not governed by the cipher list that
    // the login applies under the policy, so TLS 1.3 is refused as well.
    return {SSL_OP_ALL | SSL_OP_NO_TICKET | kCommonCriteriaRefusals,
            lowerThan(systemFloor, TLS1_2_VERSION) ? TLS1_2_VERSION : systemFloor, TLS1_2_VERSION};
}

bool applyLimits(SSL_CTX* ctx, const ProtocolLimits& limits) {
    SSL_CTX_set_options(ctx, limits.options);
    if (lowerThan(SSL_CTX_get_min_proto_version(ctx), limits.floor) &&
        !SSL_CTX_set_min_proto_version(ctx, limits.floor))
        return false;
    return !higherThan(SSL_CTX_get_max_proto_version(ctx), limits.ceiling) ||
           SSL_CTX_set_max_proto_version(ctx, limits.ceiling);
}

// A context without its limits must not stay for connections to use.
int limitsFailed(struct soap* soap) {
    SSL_CTX_free(soap->ctx);
    soap->ctx = nullptr;
    return soap_set_receiver_error(soap, "SSL/TLS error", "Can't set protocol version", SOAP_SSL_ERROR);
}

}  // namespace

int tlsContextSetup(struct soap* soap) {
    EngineState* st = state(soap);
    const unsigned short askedFlags = soap->ssl_flags;

    // Created here rather than by the engine so that the floor the system's
    // configuration puts on the protocol version is known before the engine's
    // own version settings, which must not go below it.
    if (!soap->ctx) {
        soap->ctx = SSL_CTX_new(TLS_client_method());
        if (!soap->ctx)
            return soap_set_receiver_error(soap, "SSL/TLS error", "Can't setup context", SOAP_SSL_ERROR);
    }
    const ProtocolLimits limits =
        protocolLimits(askedFlags, SSL_CTX_get_min_proto_version(soap->ctx), commonCriteriaActive());

    // Before the engine's steps: a failing one leaves the context in place,
    // and connections then use it as it is.
    if (!applyLimits(soap->ctx, limits))
        return limitsFailed(soap);
    const int err = st->fsslauth(soap);
    // The engine sets a version range of its own; ours holds over it.
    if (soap->ctx && !applyLimits(soap->ctx, limits))
        return limitsFailed(soap);
    if (err)
        return engineFailure(soap, err);
    // The engine has set the verification mode from the flags, with its callback.
    SSL_CTX_set_verify_depth(soap->ctx, 9);
    return SOAP_OK;
}

}  // namespace vsc::engine
