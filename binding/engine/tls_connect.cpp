// TLS connect: the engine makes the TCP connection (its time-outs, IPv6 and
// address fallback), then the handshake runs here so that the server name
// comes only from the context's field and no earlier session is offered. When
// the context's flags ask for server authentication, the certificate must
// also name the endpoint's host, as the engine's own connect requires.

#include "binding/engine/engine_state.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>

namespace vsc::engine {
namespace {

void setNonBlocking(SOAP_SOCKET sk, bool on) {
    const int flags = fcntl(sk, F_GETFL);
    if (flags >= 0)
        (void)fcntl(sk, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// The engine's rule for the handshake: the largest of the send and receive
// time-outs, or the connect time-out when that is larger; positive values are
// seconds, negative ones microseconds; none set means wait without limit.
std::chrono::microseconds handshakeBudget(const struct soap* soap) {
    int t = soap->recv_timeout > soap->send_timeout ? soap->recv_timeout : soap->send_timeout;
    if (soap->connect_timeout > 0 && t < soap->connect_timeout)
        t = soap->connect_timeout;
    if (t > 0)
        return std::chrono::seconds(t);
    if (t < 0)
        return std::chrono::microseconds(-static_cast<long long>(t));
    return std::chrono::microseconds(0);
}

SOAP_SOCKET fail(struct soap* soap, SOAP_SOCKET sk) {
    if (soap->ssl) {
        SSL_free(soap->ssl);
        soap->ssl = nullptr;
    }
    (void)soap->fclosesocket(soap, sk);
    ERR_clear_error();
    return soap->socket = SOAP_INVALID_SOCKET;
}

// 1 done, 0 time-out, -1 failure.
int handshake(struct soap* soap, SOAP_SOCKET sk, int& ret, int& sslErr) {
    using clock = std::chrono::steady_clock;
    const auto budget = handshakeBudget(soap);
    const bool limited = budget.count() > 0;
    const auto deadline = clock::now() + budget;
    for (;;) {
        ret = SSL_connect(soap->ssl);
        if (ret == 1)
            return 1;
        sslErr = SSL_get_error(soap->ssl, ret);
        if (sslErr != SSL_ERROR_WANT_READ && sslErr != SSL_ERROR_WANT_WRITE) {
            soap->errnum = errno;
            return -1;
        }
        pollfd pfd{sk, static_cast<short>(sslErr == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        int waitMs = -1;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0)
                return 0;
            waitMs = static_cast<int>(left.count());
        }
        const int r = poll(&pfd, 1, waitMs);
        if (r == 0)
            return 0;
        if (r < 0 && errno != EINTR) {
            soap->errnum = errno;
            return -1;
        }
    }
}

bool asksServerHostCheck(unsigned short sslFlags) {
    return (sslFlags & SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION) && !(sslFlags & SOAP_SSL_SKIP_HOST_CHECK);
}

// The name or address the peer's certificate must carry, checked by the TLS
// library within the handshake (the engine checked it after its own).
bool expectHost(SSL* ssl, const char* host) {
    if (!host || !*host)
        return false;
    unsigned char address[16];
    if (inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host) == 1;
}

// What the engine checks after the handshake when the server must authenticate.
bool serverAuthenticated(struct soap* soap) {
    const long verified = SSL_get_verify_result(soap->ssl);
    if (verified != X509_V_OK) {
        (void)soap_set_sender_error(soap, X509_verify_cert_error_string(verified),
                                    "SSL/TLS certificate presented by peer cannot be verified", SOAP_SSL_ERROR);
        return false;
    }
    X509* peer = SSL_get1_peer_certificate(soap->ssl);
    if (!peer) {
        (void)soap_set_sender_error(soap, "SSL/TLS error", "No SSL/TLS certificate was presented by the peer",
                                    SOAP_SSL_ERROR);
        return false;
    }
    X509_free(peer);
    return true;
}

}  // namespace

SOAP_SOCKET tlsConnect(struct soap* soap, const char* endpoint, const char* host, int port) {
    EngineState* st = state(soap);
    clearServerHeader(*st);
    if (!endpoint || soap_tag_cmp(endpoint, "https:*"))
        return st->fopen(soap, endpoint, host, port);
    if (soap->proxy_host) {
        // The engine would tunnel through the proxy with its own handshake and its own server name.
        (void)soap_set_receiver_error(soap, "SSL/TLS error", "TLS through an HTTP proxy is not supported",
                                      SOAP_SSL_ERROR);
        return soap->socket = SOAP_INVALID_SOCKET;
    }

    if (!soap->ctx) {
        // The engine would build one from the context's flags, with no
        // certificate check unless they ask for it: the caller sets it up.
        (void)soap_set_receiver_error(soap, "SSL/TLS error", "No TLS context set up", SOAP_SSL_ERROR);
        return soap->socket = SOAP_INVALID_SOCKET;
    }

    std::string plain;
    try {
        plain = "http" + std::string(endpoint + 5);
    } catch (const std::bad_alloc&) {
        soap->error = SOAP_EOM;
        return soap->socket = SOAP_INVALID_SOCKET;
    }
    const SOAP_SOCKET sk = st->fopen(soap, plain.c_str(), host, port);
    if (!soap_valid_socket(sk))
        return sk;

    ERR_clear_error();
    soap->ssl_flags |= SOAP_SSL_CLIENT;

    // A fresh connection object every time: SSL_clear would keep the last
    // session for resumption, and the engine's saved session is dropped.
    if (soap->ssl) {
        SSL_free(soap->ssl);
        soap->ssl = nullptr;
    }
    if (soap->session) {
        SSL_SESSION_free(soap->session);
        soap->session = nullptr;
    }
    soap->ssl = SSL_new(soap->ctx);
    if (!soap->ssl) {
        (void)soap_set_receiver_error(soap, "SSL/TLS error", "Can't create the TLS connection", SOAP_SSL_ERROR);
        return fail(soap, sk);
    }
    // OpenSSL overwrites its copy of the decrypted record once it is read.
    SSL_set_options(soap->ssl, SSL_OP_CLEANSE_PLAINTEXT | SSL_OP_NO_TICKET);

    if (!asksSsl3Only(soap->ssl_flags) && st->sniHost[0] != '\0' &&
        !SSL_set_tlsext_host_name(soap->ssl, st->sniHost)) {
        (void)soap_set_receiver_error(soap, "SSL/TLS error", "SNI failed", SOAP_SSL_ERROR);
        return fail(soap, sk);
    }
    if (asksServerHostCheck(soap->ssl_flags) && !expectHost(soap->ssl, host)) {
        (void)soap_set_receiver_error(soap, "SSL/TLS error", "Can't set the host to check", SOAP_SSL_ERROR);
        return fail(soap, sk);
    }
    if (!SSL_set_fd(soap->ssl, sk)) {
        (void)soap_set_receiver_error(soap, "SSL/TLS error", "Can't attach the socket", SOAP_SSL_ERROR);
        return fail(soap, sk);
    }

    setNonBlocking(sk, true);
    int ret = 0;
    int sslErr = SSL_ERROR_NONE;
    const int done = handshake(soap, sk, ret, sslErr);
    if (done == 0) {
        (void)soap_set_receiver_error(soap, "Timeout", "TLS handshake timed out", SOAP_TCP_ERROR);
        return fail(soap, sk);
    }
    if (done < 0) {
        (void)soap_set_sender_error(soap, soap_ssl_error(soap, ret, sslErr), "SSL/TLS handshake failed",
                                    SOAP_SSL_ERROR);
        return fail(soap, sk);
    }
    // Whether the peer is trusted was decided during the handshake by the
    // verification mode and callback of the TLS context; the engine's own
    // check after it stands when the context's flags ask for it.
    if ((soap->ssl_flags & SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION) && !serverAuthenticated(soap))
        return fail(soap, sk);

    // The socket mode the engine's own send and receive expect.
    setNonBlocking(sk, soap->recv_timeout || soap->send_timeout);
    soap->imode |= SOAP_ENC_SSL;
    soap->omode |= SOAP_ENC_SSL;
    return sk;
}

}  // namespace vsc::engine
