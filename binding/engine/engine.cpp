// The engine plugin: per-context state, the TLS server name field, the extra
// request headers, no request for compressed answers, the "Server" response
// header, the exchange time limit, the message limit on every byte read, the
// failures of the HTTP head and the closing of failed TLS connections without
// waiting for the peer.

#include "binding/engine/engine.h"
#include "binding/engine/engine_state.h"

#include "host/strguard/securewipe.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <strings.h>

const char vsc_engine_id[] = "VSC-ENGINE-1.0";

namespace vsc::engine {
namespace {

char* heapCopy(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

void freeHeaders(EngineState& st) {
    soap_http_header_entry* e = st.headers;
    st.headers = nullptr;
    while (e) {
        soap_http_header_entry* next = e->next;
        std::free(e->name);
        std::free(e->value);
        std::free(e);
        e = next;
    }
}

bool appendHeader(EngineState& st, const char* name, const char* value) {
    auto* e = static_cast<soap_http_header_entry*>(std::malloc(sizeof(soap_http_header_entry)));
    if (!e)
        return false;
    e->name = heapCopy(name);
    e->value = heapCopy(value);
    e->next = nullptr;
    if (!e->name || !e->value) {
        std::free(e->name);
        std::free(e->value);
        std::free(e);
        return false;
    }
    soap_http_header_entry** tail = &st.headers;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
    return true;
}

void setSniHost(EngineState& st, const char* host) {
    secureZero(st.sniHost, sizeof st.sniHost);
    if (host)
        std::strncpy(st.sniHost, host, sizeof st.sniHost - 1);
}

using Clock = std::chrono::steady_clock;

// An engine time-out (> 0 seconds, < 0 microseconds) in microseconds.
long long timeoutMicros(int timeout) {
    return timeout > 0 ? timeout * 1000000LL : -static_cast<long long>(timeout);
}

// Starts the clock of one direction at its first use in the exchange; false
// once its deadline has passed.
bool withinLimit(EngineState& st, bool& started, Clock::time_point& deadline, long long& leftMicros) {
    const Clock::time_point now = Clock::now();
    if (!started) {
        started = true;
        deadline = now + std::chrono::microseconds(timeoutMicros(st.exchangeTimeout));
    }
    leftMicros = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    return leftMicros > 0;
}

// Ends a message as the engine ends a failed read, with its error and the
// fault (set once), and no reuse of a connection left in the middle of it.
// An answer cut before its envelope told its SOAP version gets the fault of
// the request's version, as the engine's own report of it would take: a
// fault made for none is one the report does not find.
void cutMessage(struct soap* soap, EngineState& st, bool& cut, const char* faultString, const char* detail) {
    if (!cut) {
        cut = true;
        if (soap->version == 0)
            soap->version = st.requestVersion;
        (void)soap_set_receiver_error(soap, faultString, detail, SOAP_EOF);
    }
    soap->errnum = 0;
    soap->keep_alive = 0;
}

// The engine's own time-out report.
void expire(struct soap* soap, EngineState& st, const char* detail) {
    cutMessage(soap, st, st.expired, "Timeout", detail);
}

// While the engine waits for its socket, no single wait may outlast the
// deadline: the wait's time-out is cut to what is left, then put back.
class CappedWait {
 public:
    CappedWait(int& timeout, long long leftMicros) : slot_(timeout), saved_(timeout) {
        if (saved_ == 0 || timeoutMicros(saved_) > leftMicros)
            slot_ = -static_cast<int>(std::clamp(leftMicros, 1LL, static_cast<long long>(INT_MAX)));
    }
    ~CappedWait() { slot_ = saved_; }
    CappedWait(const CappedWait&) = delete;
    CappedWait& operator=(const CappedWait&) = delete;

 private:
    int& slot_;
    int saved_;
};

// Waits without a system call to spare. The engine waits for its socket
// (select, with the send or receive time-out) before every TLS write, and
// reads before it waits: each exchange paid a select before the request and a
// read that failed with EAGAIN before the answer. A non-blocking write is
// tried first, and the engine takes over only when it would block; the
// answer is waited for with one poll under the same time-out. A wait still
// ends after the time-out without progress, as the engine's own does.
bool mayTryFirst(struct soap* soap, const EngineState& st) {
    return soap->ssl && soap->socket == st.openedSocket && st.openedNonBlocking && !soap->os && !soap->is &&
           soap->transfer_timeout == 0;
}

int sendPiece(struct soap* soap, EngineState& st, const char* s, size_t n) {
    if (soap->send_timeout && mayTryFirst(soap, st)) {
        soap->errnum = 0;
        const int r = SSL_write(soap->ssl, s, static_cast<int>(n));
        if (r > 0 && static_cast<size_t>(r) == n)
            return SOAP_OK;
        if (r > 0) {  // a partial write, if the context allows them: the engine writes the rest
            s += r;
            n -= static_cast<size_t>(r);
        } else {
            const int err = SSL_get_error(soap->ssl, r);
            if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ) {
                soap->errnum = errno;
                return SOAP_EOF;
            }
        }
        // Would block: the engine waits and writes the same bytes again.
    }
    return st.fsend(soap, s, n);
}

size_t recvPiece(struct soap* soap, EngineState& st, char* s, size_t n) {
    if (soap->recv_timeout && mayTryFirst(soap, st) && !SSL_has_pending(soap->ssl)) {
        const long long us = timeoutMicros(soap->recv_timeout);
        const timespec wait{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
        pollfd p{static_cast<int>(soap->socket), POLLIN, 0};
        int r;
        do
            r = ::ppoll(&p, 1, &wait, nullptr);
        while (r < 0 && errno == EINTR);
        if (r == 0) {  // timed out, as the engine reports it
            soap->errnum = 0;
            return 0;
        }
    }
    return st.frecv(soap, s, n);
}

SOAP_SOCKET openConnection(struct soap* soap, const char* endpoint, const char* host, int port) {
    EngineState* st = state(soap);
    const SOAP_SOCKET sk = tlsConnect(soap, endpoint, host, port);
    st->openedSocket = sk;
    st->openedNonBlocking = soap_valid_socket(sk) && (::fcntl(static_cast<int>(sk), F_GETFL) & O_NONBLOCK) != 0;
    return sk;
}

// TLS records are at most this long, so smaller pieces cost no extra records;
// the deadline is looked at between them.
constexpr std::size_t kSendPiece = 16384;

int sendLimited(struct soap* soap, const char* s, size_t n) {
    EngineState* st = state(soap);
    if (st->exchangeTimeout == 0)
        return sendPiece(soap, *st, s, n);
    do {
        long long left = 0;
        if (st->expired || !withinLimit(*st, st->sendStarted, st->sendDeadline, left)) {
            expire(soap, *st, "Request not sent within the exchange time limit");
            return SOAP_EOF;
        }
        const size_t piece = std::min(n, kSendPiece);
        int err;
        {
            CappedWait cap(soap->send_timeout, left);
            err = sendPiece(soap, *st, s, piece);
        }
        if (err) {
            if (Clock::now() >= st->sendDeadline)
                expire(soap, *st, "Request not sent within the exchange time limit");
            return err;
        }
        s += piece;
        n -= piece;
    } while (n > 0);
    return SOAP_OK;
}

size_t recvWithinTime(struct soap* soap, EngineState& st, char* s, size_t n) {
    if (st.exchangeTimeout == 0)
        return recvPiece(soap, st, s, n);
    long long left = 0;
    if (st.expired || !withinLimit(st, st.recvStarted, st.recvDeadline, left)) {
        expire(soap, st, "Answer not received within the exchange time limit");
        return 0;
    }
    size_t got;
    {
        CappedWait cap(soap->recv_timeout, left);
        got = recvPiece(soap, st, s, n);
    }
    if (got == 0 && Clock::now() >= st.recvDeadline)
        expire(soap, st, "Answer not received within the exchange time limit");
    return got;
}

// The message limit counts every byte read for an answer, as it comes off the
// connection. The engine counts only what it decodes and skips the chunked
// framing uncounted, so a server could stream chunk extensions, or chunks of
// a byte each, far past the limit. No read goes beyond the limit, and the
// next one is refused with the engine's text for the limit.
size_t recvCounted(struct soap* soap, EngineState& st, char* s, size_t n) {
    const unsigned long long limit = soap->recv_maxlength;
    if (limit) {
        if (st.overLimit || st.answerBytes >= limit) {
            cutMessage(soap, st, st.overLimit, "End of file or no input: max message length exceeded",
                       "Answer longer than the message limit");
            return 0;
        }
        n = static_cast<size_t>(std::min<unsigned long long>(n, limit - st.answerBytes));
    }
    const size_t got = recvWithinTime(soap, st, s, n);
    st.answerBytes += got;
    return got;
}

size_t recvAnswer(struct soap* soap, char* s, size_t n) {
    EngineState* st = state(soap);
    const size_t got = recvCounted(soap, *st, s, n);
    if (got == 0 && st->readingHead)
        st->headCut = true;
    return got;
}

// After a failed or timed-out exchange the engine would still send its
// close_notify and then wait up to 5 s for the peer's, which a silent peer
// never sends: the call would end that much after its time-out. Such a
// connection is dropped without the TLS shutdown; the engine then closes the
// socket. A connection closed after a good exchange gets the engine's shutdown.
int closeConnection(struct soap* soap) {
    EngineState* st = state(soap);
    if (soap->ssl && (soap->error != SOAP_OK || st->expired)) {
        SSL_free(soap->ssl);
        soap->ssl = nullptr;
        ERR_clear_error();
    }
    return st->fclose ? st->fclose(soap) : SOAP_OK;
}

// A new connection or request starts a new exchange: the last one's "Server"
// value must not be taken for this one's, and its time limit and the count of
// its answer start afresh.
int postRequest(struct soap* soap, const char* endpoint, const char* host, int port, const char* path,
                const char* action, ULONG64 count) {
    EngineState* st = state(soap);
    clearServerHeader(*st);
    st->sendStarted = st->recvStarted = st->expired = st->overLimit = false;
    st->answerBytes = 0;
    st->requestVersion = soap->version;
    return st->fpost(soap, endpoint, host, port, path, action, count);
}

// The engine writes "User-Agent" right after "Host"; the extra headers follow it.
// Its "Accept-Encoding" is left out: the client never asks for compressed
// answers, though the engine still decodes one that a server sends unasked.
int postHeader(struct soap* soap, const char* key, const char* val) {
    EngineState* st = state(soap);
    if (key && std::strcmp(key, "Accept-Encoding") == 0)
        return SOAP_OK;
    int err = st->fposthdr(soap, key, val);
    if (err || !key || !val || std::strcmp(key, "User-Agent") != 0)
        return err;
    for (const soap_http_header_entry* e = st->headers; e; e = e->next) {
        err = st->fposthdr(soap, e->name, e->value);
        if (err)
            return err;
    }
    return SOAP_OK;
}

// Once per response, before the status line; the engine's parser loops over
// interim "100 Continue" answers itself.
//
// The engine takes an end of input inside the head for the head's end, and
// reports a head it refuses (a line too long) as the HTTP status already
// read: a head cut by a time-out read as "200 OK" with an empty body, a line
// too long as status 200 itself. A cut head fails as a cut body does, a
// refused one with its own error; only the server's own error status is
// reported as that status.
int parseResponse(struct soap* soap) {
    EngineState* st = state(soap);
    clearServerHeader(*st);
    st->readingHead = true;
    st->headCut = false;
    int err = st->fparse(soap);
    st->readingHead = false;
    if (st->headCut)
        err = SOAP_EOF;  // with the fault of what cut it, if it was ours
    else if (err == 414 && soap->status == 0)
        err = SOAP_HDR;  // the engine's report of a status line too long, as for a request line
    else if (err == SOAP_OK || err >= SOAP_STOP || err == soap->status)
        return err;
    soap->status = 0;  // none was read: the failure must not be reported as one
    soap->keep_alive = 0;
    return soap->error = err;
}

// The value comes as the engine's parser trimmed it (blanks and one pair of quotes).
int parseHeader(struct soap* soap, const char* key, const char* val) {
    EngineState* st = state(soap);
    if (key && val && strcasecmp(key, "Server") == 0) {
        try {
            st->serverHeader.assign(val);
            st->hasServerHeader = true;
        } catch (const std::bad_alloc&) {
            clearServerHeader(*st);
            return soap->error = SOAP_EOM;
        }
    }
    return st->fparsehdr(soap, key, val);
}

int copyPlugin(struct soap*, struct soap_plugin* dst, struct soap_plugin* src) {
    const auto* from = static_cast<const EngineState*>(src->data);
    auto* to = new (std::nothrow) EngineState;
    if (!to)
        return SOAP_EOM;
    try {
        *to = *from;
    } catch (const std::bad_alloc&) {
        delete to;
        return SOAP_EOM;
    }
    to->headers = nullptr;  // the copy gets its own entries
    for (const soap_http_header_entry* e = from->headers; e; e = e->next) {
        if (!appendHeader(*to, e->name, e->value)) {
            freeHeaders(*to);
            delete to;
            return SOAP_EOM;
        }
    }
    dst->data = to;
    return SOAP_OK;
}

// soap_done resets most callbacks itself but leaves fsslauth to soap_init;
// put back whatever still points here.
template <typename F>
void restore(F& slot, F ours, F original) {
    if (slot == ours)
        slot = original;
}

void deletePlugin(struct soap* soap, struct soap_plugin* p) {
    auto* st = static_cast<EngineState*>(p->data);
    if (!st)
        return;
    restore(soap->fopen, &openConnection, st->fopen);
    restore(soap->fpost, &postRequest, st->fpost);
    restore(soap->fposthdr, &postHeader, st->fposthdr);
    restore(soap->fparse, &parseResponse, st->fparse);
    restore(soap->fparsehdr, &parseHeader, st->fparsehdr);
    restore(soap->fsslauth, &tlsContextSetup, st->fsslauth);
    restore(soap->fsend, &sendLimited, st->fsend);
    restore(soap->frecv, &recvAnswer, st->frecv);
    restore(soap->fclose, &closeConnection, st->fclose);
    freeHeaders(*st);
    secureZero(st->sniHost, sizeof st->sniHost);
    delete st;
    p->data = nullptr;
}

}  // namespace

EngineState* state(struct soap* soap) {
    return static_cast<EngineState*>(soap_lookup_plugin(soap, vsc_engine_id));
}

void clearServerHeader(EngineState& st) {
    st.hasServerHeader = false;
    st.serverHeader.clear();
}

bool asksSsl3Only(unsigned short sslFlags) { return (sslFlags & SOAP_SSLv3_TLSv1) == SOAP_SSLv3; }

bool asksTls10Only(unsigned short sslFlags) { return (sslFlags & SOAP_SSLv3_TLSv1) == SOAP_TLSv1_0; }

}  // namespace vsc::engine

using vsc::engine::EngineState;

int vsc_engine(struct soap* soap, struct soap_plugin* p, void*) {
    // Registering twice would save our own callbacks as the engine's.
    if (vsc::engine::state(soap))
        return SOAP_PLUGIN_ERROR;
    auto* st = new (std::nothrow) EngineState;
    if (!st)
        return SOAP_EOM;
    st->fopen = soap->fopen;
    st->fpost = soap->fpost;
    st->fposthdr = soap->fposthdr;
    st->fparse = soap->fparse;
    st->fparsehdr = soap->fparsehdr;
    st->fsslauth = soap->fsslauth;
    st->fsend = soap->fsend;
    st->frecv = soap->frecv;
    st->fclose = soap->fclose;
    soap->fopen = vsc::engine::openConnection;
    soap->fpost = vsc::engine::postRequest;
    soap->fposthdr = vsc::engine::postHeader;
    soap->fparse = vsc::engine::parseResponse;
    soap->fparsehdr = vsc::engine::parseHeader;
    soap->fsslauth = vsc::engine::tlsContextSetup;
    soap->fsend = vsc::engine::sendLimited;
    soap->frecv = vsc::engine::recvAnswer;
    soap->fclose = vsc::engine::closeConnection;
    p->id = vsc_engine_id;
    p->data = st;
    p->fcopy = vsc::engine::copyPlugin;
    p->fdelete = vsc::engine::deletePlugin;
    return SOAP_OK;
}

int vsc_engine_register(struct soap* soap) {
    if (vsc::engine::state(soap))
        return SOAP_OK;
    return soap_register_plugin(soap, vsc_engine);
}

void soap_set_sni_host(struct soap* soap, const char* host) {
    if (vsc_engine_register(soap) == SOAP_OK)
        vsc::engine::setSniHost(*vsc::engine::state(soap), host);
}

const char* soap_sni_host(struct soap* soap) {
    EngineState* st = vsc::engine::state(soap);
    return st ? st->sniHost : "";
}

void soap_add_http_header(struct soap* soap, const char* name, const char* value) {
    if (!name || !value || vsc_engine_register(soap) != SOAP_OK)
        return;
    (void)vsc::engine::appendHeader(*vsc::engine::state(soap), name, value);
}

void soap_clr_http_headers(struct soap* soap) {
    if (EngineState* st = vsc::engine::state(soap))
        vsc::engine::freeHeaders(*st);
}

const soap_http_header_entry* soap_http_headers(struct soap* soap) {
    EngineState* st = vsc::engine::state(soap);
    return st ? st->headers : nullptr;
}

const char* soap_http_server_header(struct soap* soap) {
    EngineState* st = vsc::engine::state(soap);
    return st && st->hasServerHeader ? st->serverHeader.c_str() : nullptr;
}

void soap_clr_http_server_header(struct soap* soap) {
    if (EngineState* st = vsc::engine::state(soap))
        vsc::engine::clearServerHeader(*st);
}

void soap_set_exchange_timeout(struct soap* soap, int timeout) {
    if (vsc_engine_register(soap) == SOAP_OK)
        vsc::engine::state(soap)->exchangeTimeout = timeout;
}

int soap_exchange_timeout(struct soap* soap) {
    EngineState* st = vsc::engine::state(soap);
    return st ? st->exchangeTimeout : 0;
}
