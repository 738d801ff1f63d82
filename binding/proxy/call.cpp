#include "binding/proxy/call.h"

#include "binding/engine/engine.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"

#include <cstring>
#include <new>
#include <string>

namespace vsc::proxy {
namespace {

// Envelope, header, body and request.
int writeMessage(struct soap* soap, const OperationText& op, const RequestWriter& request) {
    if (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
        request.put(soap, request.wrapper, op.requestTag, "") || soap_body_end_out(soap) ||
        soap_envelope_end_out(soap))
        return soap->error;
    return SOAP_OK;
}

// The fault class of a code as read, its prefix normalised through the
// namespace table. The engine's own test looks the prefix "SOAP-ENV" up in the
// answer's declarations, so an answer that names the envelope "soap" or "env"
// would give 12 for every Fault.
int faultClass(const char* code) {
    static const struct {
        const char* code;
        int error;
    } kClasses[] = {
        {"SOAP-ENV:Client", SOAP_CLI_FAULT},         {"SOAP-ENV:Sender", SOAP_CLI_FAULT},
        {"SOAP-ENV:Server", SOAP_SVR_FAULT},         {"SOAP-ENV:Receiver", SOAP_SVR_FAULT},
        {"SOAP-ENV:MustUnderstand", SOAP_MUSTUNDERSTAND}, {"SOAP-ENV:VersionMismatch", SOAP_VERSIONMISMATCH},
    };
    if (code)
        for (const auto& c : kClasses)
            if (std::strcmp(code, c.code) == 0)
                return c.error;
    return SOAP_FAULT;
}

// Ends an exchange that failed. What is left of the answer may still be on a
// kept-alive connection, where the next call would read it as its own answer:
// such a connection is closed, and the next call connects afresh.
int failExchange(struct soap* soap) {
    soap->keep_alive = 0;
    return soap_closesock(soap);
}

// Envelope and Body are open, nothing inside the Body consumed.
bool atBodyLevel(const struct soap* soap) { return soap->level == 2; }

// Fails the exchange with a reading error of ours: the sender code and the
// engine's text for it, as for any answer the readers refuse.
int failWith(struct soap* soap, int error) {
    soap->error = error;
    soap_set_fault(soap);
    soap->error = error;
    return failExchange(soap);
}

// HTTP status and headers, envelope, SOAP header and the Body's start. The
// engine takes an answer without an envelope as plain XML and skips the
// header checks: for a SOAP call that is an answer of the wrong kind.
int beginAnswer(struct soap* soap) {
    if (soap_begin_recv(soap) || soap_envelope_begin_in(soap))
        return soap->error;
    if (soap->version == 0) {
        soap->version = 2;  // the request's version names the fault code
        return soap->error = SOAP_TAG_MISMATCH;
    }
    if (soap_recv_header(soap) || soap_body_begin_in(soap))
        return soap->error;
    return SOAP_OK;
}

// The answer element was not there: read the Fault that stands in its place.
// Without one the call fails with the reader's tag-mismatch or no-tag error
// (the engine's soap_recv_fault would report the HTTP status 200 or success).
int readFault(struct soap* soap) {
    int error = soap->error;
    if (error == SOAP_OK)
        error = SOAP_NO_TAG;
    if (error != SOAP_TAG_MISMATCH && error != SOAP_NO_TAG)
        return failExchange(soap);
    // A mismatch inside the answer element (a Fault nested in it, a stray
    // envelope element) is no Fault in place of the answer.
    if (error == SOAP_TAG_MISMATCH && !atBodyLevel(soap))
        return failWith(soap, error);
    soap->error = SOAP_OK;
    // Only a Fault read to the end of its envelope leaves the connection in step.
    bool readToTheEnd = false;
    if (soap_getfault(soap)) {
        soap->error = error;
        soap_set_fault(soap);  // sender code and the engine's text for the error
    } else {
        const char** code = soap_faultcode(soap);
        error = faultClass(code ? *code : nullptr);
        readToTheEnd = !soap_body_end_in(soap) && !soap_envelope_end_in(soap);
    }
    if (soap_end_recv(soap))
        readToTheEnd = false;
    soap->error = error;
    return readToTheEnd ? soap_closesock(soap) : failExchange(soap);
}

// A failure reported as the HTTP status: a status that is not read as SOAP,
// or a 200, 400 or 500 answer whose envelope could not be read. The engine
// gives the first "HTTP Error" with the body and the second no text at all;
// the client shows the status line with the body, or "HTTP Error" with the
// status line when no body came.
void describeHttpStatus(struct soap* soap) {
    if (soap->error < 100 || soap->error >= 600 || soap->error != soap->status ||
        std::strncmp(soap->msgbuf, "HTTP/", 5) != 0)
        return;
    const char* statusLine = soap_strdup(soap, soap->msgbuf);
    const char** text = soap_faultstring(soap);
    const char** detail = soap_faultdetail(soap);
    if (!statusLine || !text || !detail)
        return;
    if (*detail && **detail) {
        *text = statusLine;
    } else {
        *text = "HTTP Error";
        *detail = statusLine;
    }
}

// soap_begin, less its soap_free_temp when there is nothing to free: the
// proxy's destroy() (soap_end) has just freed it all, and freeing it again
// clears the id and pointer tables for nothing.
bool holdsTemporaries(const struct soap* soap) {
    if (soap->nlist || soap->blist || soap->attributes || soap->local_namespaces || soap->xlist || soap->pblk ||
        soap->pidx || soap->labbuf || soap->ids_entered)
        return true;
    for (const auto* p : soap->pht)
        if (p)
            return true;
    return false;
}

void beginExchange(struct soap* soap) {
    if (holdsTemporaries(soap)) {
        soap_begin(soap);
        return;
    }
    // The rest of soap_begin.
    soap->error = SOAP_OK;
    if (!soap->keep_alive) {
        soap->buflen = 0;
        soap->bufidx = 0;
    }
    soap->encoding = 0;
    soap->mode = 0;
    soap->part = SOAP_END;
    soap->peeked = 0;
    soap->ahead = 0;
    soap->level = 0;
    soap->encodingStyle = "";
}

// The request is serialized once. The engine hands every byte of its
// counting pass to fpreparesend; those bytes are kept and sent after the
// HTTP header, where the second pass would write the same ones again.
class CountedMessage {
 public:
    explicit CountedMessage(struct soap* soap) : soap_(soap), saved_(soap->fpreparesend), savedUser_(soap->user) {}
    ~CountedMessage() { detach(); }
    CountedMessage(const CountedMessage&) = delete;
    CountedMessage& operator=(const CountedMessage&) = delete;

    // Counts (and keeps) the message; the engine error.
    int count(const OperationText& op, const RequestWriter& request) {
        if (soap_begin_count(soap_))
            return soap_->error;
        if (soap_->mode & SOAP_IO_LENGTH) {
            attached_ = true;
            soap_->fpreparesend = keep;
            soap_->user = this;
            if (writeMessage(soap_, op, request))
                return soap_->error;
            detach();
            if (failed_)
                return soap_->error = SOAP_EOM;
            // Every counted byte came through the hook, or the second pass writes them.
            kept_ = bytes_.size() == soap_->count;
        }
        return soap_end_count(soap_);
    }

    // Sends the message after the header: the kept bytes, or a second pass
    // when there were none (no counting pass in the engine's output mode).
    int send(const OperationText& op, const RequestWriter& request) {
        if (!kept_)
            return writeMessage(soap_, op, request);
        return soap_send_raw(soap_, bytes_.data(), bytes_.size());
    }

 private:
    static int keep(struct soap* soap, const char* s, size_t n) {
        auto* self = static_cast<CountedMessage*>(soap->user);
        try {
            self->bytes_.append(s, n);
        } catch (const std::bad_alloc&) {
            self->failed_ = true;
        }
        // Whoever had the hook before sees the bytes as it would have.
        soap->user = self->savedUser_;
        const int err = self->saved_ ? self->saved_(soap, s, n) : SOAP_OK;
        soap->user = self;
        return err;
    }

    void detach() {
        if (!attached_)
            return;
        attached_ = false;
        soap_->fpreparesend = saved_;
        soap_->user = savedUser_;
    }

    struct soap* soap_;
    int (*saved_)(struct soap*, const char*, size_t);
    void* savedUser_;
    bool attached_ = false, kept_ = false, failed_ = false;
    std::string bytes_;
};

}  // namespace

int callOperation(struct soap* soap, const char*& soapEndpoint, const char* endpoint, const char* action,
                  const OperationText& op, const RequestWriter& request, ResponseReader& response) {
    if (endpoint)
        soapEndpoint = endpoint;
    // Only a proxy that was never given an endpoint takes the default; an
    // empty endpoint is the caller's and fails to connect.
    if (!soapEndpoint)
        soapEndpoint = OrsaSoapServiceBindingProxy::default_endpoint;
    if (!action)
        action = op.action;

    // Without the additions the engine would send the endpoint's host as the
    // TLS server name and offer old sessions: never talk without them.
    if (vsc_engine_register(soap) != SOAP_OK)
        return soap->error = SOAP_EOM;

    beginExchange(soap);
    soap_clr_http_server_header(soap);
    // Requests are SOAP 1.2, whatever version the last answer used.
    soap_set_version(soap, 2);
    soap->encodingStyle = nullptr;
    soap_serializeheader(soap);
    request.serialize(soap, request.wrapper);

    // The counting pass gives every request its Content-Length.
    CountedMessage message(soap);
    if (message.count(op, request))
        return soap->error;

    if (soap_connect(soap, soapEndpoint, action) || message.send(op, request) || soap_end_send(soap))
        return failExchange(soap);
    response.sent();
    // Nobody reads the answer that will come, so it must not stay on the connection.
    if (!response.wanted())
        return failExchange(soap);

    response.prepare(soap);
    if (beginAnswer(soap)) {
        if (soap->error == SOAP_TAG_MISMATCH)
            return failWith(soap, SOAP_TAG_MISMATCH);
        describeHttpStatus(soap);
        return failExchange(soap);
    }
    if (!response.read(soap, op))
        return readFault(soap);
    if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_end_recv(soap))
        return failExchange(soap);
    response.received();
    return soap_closesock(soap);
}

}  // namespace vsc::proxy
