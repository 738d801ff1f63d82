#pragma once
// A bare OpenSSL client for one keep-alive connection: writes given request
// bytes and reads one HTTP answer (Content-Length framed) per exchange. It
// parses nothing beyond the framing: the floor the proxy is measured against.

#include <openssl/ssl.h>

#include <cstdint>
#include <string>

namespace vsc::proxybench {

class RawTlsClient {
 public:
    RawTlsClient(const std::string& host, uint16_t port);
    ~RawTlsClient();
    RawTlsClient(const RawTlsClient&) = delete;
    RawTlsClient& operator=(const RawTlsClient&) = delete;

    bool connected() const { return ssl_ != nullptr; }
    // Sends the request and reads the whole answer; false when either fails.
    bool exchange(const std::string& request, std::string& answer);

 private:
    bool readMore();

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace vsc::proxybench
