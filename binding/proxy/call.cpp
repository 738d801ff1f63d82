#include "binding/proxy/call.h"

#include "binding/engine/engine.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"

#include <cstring>

namespace vsc::proxy {
namespace {

// Envelope, header, body and request: written once to count, once to send.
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

    soap_begin(soap);
    soap_clr_http_server_header(soap);
    // Requests are SOAP 1.2, whatever version the last answer used.
    soap_set_version(soap, 2);
    soap->encodingStyle = nullptr;
    soap_serializeheader(soap);
    request.serialize(soap, request.wrapper);

    // The counting pass gives every request its Content-Length.
    if (soap_begin_count(soap))
        return soap->error;
    if ((soap->mode & SOAP_IO_LENGTH) && writeMessage(soap, op, request))
        return soap->error;
    if (soap_end_count(soap))
        return soap->error;

    if (soap_connect(soap, soapEndpoint, action) || writeMessage(soap, op, request) || soap_end_send(soap))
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
