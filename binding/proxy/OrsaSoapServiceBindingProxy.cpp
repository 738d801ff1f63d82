/*
 * Implements the client stub as a subclass of the engine's own context struct, so its methods hand
 * `this` to the engine and keep no separate handle. Construction and `reset()` end in the same
 * init method, which leaves the context ready for a first call. The operations are generated by
 * macros: each wraps its request in a local struct, pairs a writer with a reader and leaves the
 * exchange to `callOperation`. Answers and fault texts live in engine memory until `destroy()` or
 * `reset()`, so callers copy what they want to keep.
 */
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"

#include "binding/engine/engine.h"
#include "binding/limits.h"
#include "binding/proxy/call.h"

#include <ostream>

#ifndef VSC_DEFAULT_SERVICE_HOST
#define VSC_DEFAULT_SERVICE_HOST "localhost"
#endif

const char* const OrsaSoapServiceBindingProxy::default_endpoint =
    "https://" VSC_DEFAULT_SERVICE_HOST ":8443/ORSASoap/service/v100";

OrsaSoapServiceBindingProxy::OrsaSoapServiceBindingProxy(soap_mode iomode) : soap(), soap_endpoint(nullptr) {
    // A virtual call inside a constructor reaches this class's version, so a subclass override
    // runs on `reset()` but not here.
    OrsaSoapServiceBindingProxy_init(iomode, iomode);
}

// The engine context's destructor then releases the context (and the
// additions' header list with it).
OrsaSoapServiceBindingProxy::~OrsaSoapServiceBindingProxy() { destroy(); }

// Clearing the endpoint means that a call made before a new one is set goes to `default_endpoint`.
// The registration result can be dropped because `callOperation` registers again and fails with
// `SOAP_EOM` if that does not succeed.
void OrsaSoapServiceBindingProxy::OrsaSoapServiceBindingProxy_init(soap_mode imode, soap_mode omode) {
    soap_imode(this, imode);
    soap_omode(this, omode);
    soap_endpoint = nullptr;
    soap_set_namespaces(this, namespaces);
    // soap_init sets the engine's unbounded defaults again, so every context
    // this proxy makes (construction, reset) takes the message limits here.
    vsc::binding::applyLimits(this);
    // soap_done drops every plugin, so each initialisation registers it again.
    (void)vsc_engine_register(this);
}

void OrsaSoapServiceBindingProxy::destroy() {
    // C++ objects are deleted first, while the memory they refer to still exists; `soap_end` then
    // frees the rest.
    soap_destroy(this);
    soap_end(this);
}

void OrsaSoapServiceBindingProxy::reset() {
    destroy();
    soap_done(this);
    soap_initialize(this);
    // The constructor's mode is not restored: a proxy made with `SOAP_IO_KEEPALIVE` loses it here.
    OrsaSoapServiceBindingProxy_init(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT);
}

void OrsaSoapServiceBindingProxy::soap_noheader() { this->header = nullptr; }

SOAP_ENV__Header* OrsaSoapServiceBindingProxy::soap_header() { return this->header; }

// Only the pointer is stored, so the key must outlive the request. The `::` is needed because the
// member functions hide the engine function of the same name.
void OrsaSoapServiceBindingProxy::soap_header(_ns1__session_key* ns1__session_key) {
    ::soap_header(this);
    if (this->header)
        this->header->ns1__session_key = ns1__session_key;
}

SOAP_ENV__Fault* OrsaSoapServiceBindingProxy::soap_fault() { return this->fault; }

const char* OrsaSoapServiceBindingProxy::soap_fault_string() {
    // The engine returns the address of the text's slot, so both a missing slot and an empty one
    // come back as null.
    const char** s = ::soap_faultstring(this);
    return s ? *s : nullptr;
}

const char* OrsaSoapServiceBindingProxy::soap_fault_detail() {
    const char** s = ::soap_faultdetail(this);
    return s ? *s : nullptr;
}

// Leaves a kept-alive connection open; the forced variant below closes it regardless.
int OrsaSoapServiceBindingProxy::soap_close_socket() { return soap_closesock(this); }

int OrsaSoapServiceBindingProxy::soap_force_close_socket() { return soap_force_closesock(this); }

void OrsaSoapServiceBindingProxy::soap_print_fault(FILE* fd) { ::soap_print_fault(this, fd); }

void OrsaSoapServiceBindingProxy::setSNIHost(const char* host) { soap_set_sni_host(this, host); }

void OrsaSoapServiceBindingProxy::soap_stream_fault(std::ostream& os) { ::soap_stream_fault(this, os); }

char* OrsaSoapServiceBindingProxy::soap_sprint_fault(char* buf, std::size_t len) {
    return ::soap_sprint_fault(this, buf, len);
}

// Each operation: its texts, its wrapper with writer and marker, its reader;
// the sequence itself is vsc::proxy::callOperation.
#define ORSA_PROXY_TEXT(name, element, typeName) \
    {ORSA_SOAP_ACTION_PREFIX #name, "-ns1:" element, "ns1:" element "-resp", typeName}

// Expands to declarations in the operation's own scope, because the writer refers to `wrapper`
// until `callOperation` returns.
#define ORSA_PROXY_REQUEST(name, request)                                                         \
    __ns1__##name wrapper;                                                                        \
    wrapper.ns1__##name = request;                                                                \
    const auto writer = vsc::proxy::requestWriter<__ns1__##name, soap_serialize___ns1__##name,    \
                                                  soap_put___ns1__##name>(wrapper)

// The short form calls the virtual long form, so overriding the latter changes both.
#define ORSA_PROXY_DEFINE_OP(name, element, Request, Response, typeName)                              \
    int OrsaSoapServiceBindingProxy::name(const char* endpoint, const char* soap_action, Request* request, \
                                          Response* response) {                                       \
        static const vsc::proxy::OperationText text = ORSA_PROXY_TEXT(name, element, typeName);       \
        ORSA_PROXY_REQUEST(name, request);                                                            \
        vsc::proxy::ObjectReader<Response> reader(response);                                          \
        return vsc::proxy::callOperation(this, soap_endpoint, endpoint, soap_action, text, writer, reader); \
    }                                                                                                 \
    int OrsaSoapServiceBindingProxy::name(Request* request, Response* response) {                     \
        return name(nullptr, nullptr, request, response);                                             \
    }

// `Request` is passed by value, as a pointer or an enum. For an element "x" the reader expects
// "-ns1:xResponse", not the "ns1:x-resp" in the text table.
#define ORSA_PROXY_DEFINE_CAL(name, element, Request)                                                 \
    int OrsaSoapServiceBindingProxy::name(const char* endpoint, const char* soap_action, Request request, \
                                          char*& status) {                                            \
        static const vsc::proxy::OperationText text = ORSA_PROXY_TEXT(name, element, nullptr);        \
        ORSA_PROXY_REQUEST(name, request);                                                            \
        vsc::proxy::StatusReader<__ns1__##name##Response, soap_get___ns1__##name##Response,           \
                                 &__ns1__##name##Response::ns1__##name##_resp>                        \
            reader(status, "-ns1:" element "Response");                                               \
        return vsc::proxy::callOperation(this, soap_endpoint, endpoint, soap_action, text, writer, reader); \
    }                                                                                                 \
    int OrsaSoapServiceBindingProxy::name(Request request, char*& status) {                           \
        return name(nullptr, nullptr, request, status);                                               \
    }

// The header expands the same list, so an entry added there is both declared and defined, and its
// position sets the virtual slot.
ORSA_SOAP_OPERATIONS(ORSA_PROXY_DEFINE_OP, ORSA_PROXY_DEFINE_CAL)
