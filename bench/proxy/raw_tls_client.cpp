/*
 * Sends prepared HTTP request bytes over one blocking TLS connection and reads back each answer
 * whole, as a bare OpenSSL baseline for the proxy. The constructor connects and completes the
 * handshake, and exchange can then be called repeatedly, with buffer_ carrying surplus bytes from
 * one call to the next.
 */
#include "raw_tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace vsc::proxybench {

RawTlsClient::RawTlsClient(const std::string& host, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Takes a dotted IPv4 address only; a host name ends here, before a socket is opened.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return;
    const int one = 1;
    (void)setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // as the engine sets it
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_)
        return;
    SSL* ssl = SSL_new(ctx_);
    if (!ssl)
        return;
    SSL_set_fd(ssl, fd_);
    if (SSL_connect(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    // Set only after a completed handshake, so a non-null ssl_ means the connection is usable, and
    // the destructor sends a shutdown only then.
    ssl_ = ssl;
}

RawTlsClient::~RawTlsClient() {
    if (ssl_) {
        (void)SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    if (ctx_)
        SSL_CTX_free(ctx_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawTlsClient::readMore() {
    // 16384 bytes is the largest plaintext of one TLS record.
    char chunk[16384];
    const int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

bool RawTlsClient::exchange(const std::string& request, std::string& answer) {
    if (!ssl_ || SSL_write(ssl_, request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
        return false;
    size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!readMore())
            return false;
    size_t length = 0;
    // Starts at the end of the status line and takes the text between successive line ends,
    // stopping at the blank line. Without a Content-Length header the body counts as empty.
    for (size_t at = buffer_.find("\r\n"); at != std::string::npos && at < headerEnd;) {
        const size_t next = buffer_.find("\r\n", at + 2);
        const std::string line = buffer_.substr(at + 2, next - at - 2);
        if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
            length = std::strtoul(line.c_str() + 15, nullptr, 10);
        at = next;
    }
    // The 4 is the blank-line separator: headers ending at offset 60 with a length of 20 make 84
    // bytes.
    const size_t total = headerEnd + 4 + length;
    while (buffer_.size() < total)
        if (!readMore())
            return false;
    answer.assign(buffer_, 0, total);
    buffer_.erase(0, total);
    return true;
}

}  // namespace vsc::proxybench
