#pragma once
// Client stub of the presence server's SOAP service. The proxy is itself the
// gSOAP engine context (modes, time-outs, connection, TLS, header, fault and
// the memory of decoded answers all live in it), with the engine additions of
// binding/engine registered.
//
//   OrsaSoapServiceBindingProxy proxy(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING);
//   proxy.soap_endpoint = endpoint.c_str();       // caller keeps the text alive
//   proxy.setSNIHost("");                         // or the edge gateway's name
//   proxy.soap_header(&sessionKey);               // before every request
//   int rc = proxy.get_contact_info(&personas, &info);   // 0 or the engine error
//   if (rc) { proxy.soap_stream_fault(os); log(proxy.soap_fault_string()); }
//   proxy.destroy();                              // frees the decoded answers
//
// Every operation of operations.h comes in two forms:
//   int op(const char* endpoint, const char* action, Request* request, Response* response);
//   int op(Request* request, Response* response);   // the first through the virtual table
// and the two calendaring ones hand back a status text in engine memory:
//   int get_calendaring([endpoint, action,] _ns1__get_calendaring* request, char*& status);
//   int set_calendaring([endpoint, action,] enum ns1__GenericTrueFalseType value, char*& status);
// A null endpoint keeps soap_endpoint (the default endpoint when none was ever
// set); a null action sends the operation's own SOAPAction; a null response
// sends the request and reads nothing.
//
// Not safe for concurrent use: the client calls it under its SOAP lock.

#include "binding/proxy/operations.h"
#include "soapH.h"

#include <cstddef>
#include <cstdio>
#include <iosfwd>

class OrsaSoapServiceBindingProxy : public soap {
 public:
    // Endpoint URL of the next call; owned by whoever set it.
    const char* soap_endpoint;

    // https://<deployment host>:8443/ORSASoap/service/v100, for calls made
    // before any endpoint was given.
    static const char* const default_endpoint;

    // Engine context with default settings, the given mode for input and output.
    explicit OrsaSoapServiceBindingProxy(soap_mode iomode = SOAP_IO_DEFAULT);
    OrsaSoapServiceBindingProxy(const OrsaSoapServiceBindingProxy&) = delete;
    OrsaSoapServiceBindingProxy& operator=(const OrsaSoapServiceBindingProxy&) = delete;

    // The virtual operations, in slot order.
    virtual ~OrsaSoapServiceBindingProxy();
    // Modes, no endpoint, the namespace table, the engine additions.
    virtual void OrsaSoapServiceBindingProxy_init(soap_mode imode, soap_mode omode);
    // Deletes the decoded objects and frees all engine memory.
    virtual void destroy();
    // destroy, release, re-initialise with defaults and modes 0.
    virtual void reset();
    // Forgets the SOAP header (frees nothing).
    virtual void soap_noheader();
    virtual SOAP_ENV__Header* soap_header();
    // Creates the header when there is none and puts the session key into it.
    virtual void soap_header(_ns1__session_key* ns1__session_key);
    virtual SOAP_ENV__Fault* soap_fault();
    virtual const char* soap_fault_string();
    virtual const char* soap_fault_detail();
    virtual int soap_close_socket();
    virtual int soap_force_close_socket();
    virtual void soap_print_fault(FILE* fd);
    // TLS server name of the connections opened from now on; "" sends none.
    virtual void setSNIHost(const char* host);
    virtual void soap_stream_fault(std::ostream& os);
    virtual char* soap_sprint_fault(char* buf, std::size_t len);

#define ORSA_PROXY_DECLARE_OP(name, element, Request, Response, typeName)                       \
    virtual int name(const char* endpoint, const char* soap_action, Request* request, Response* response); \
    virtual int name(Request* request, Response* response);
#define ORSA_PROXY_DECLARE_CAL(name, element, Request)                                           \
    virtual int name(const char* endpoint, const char* soap_action, Request request, char*& status); \
    virtual int name(Request request, char*& status);
    ORSA_SOAP_OPERATIONS(ORSA_PROXY_DECLARE_OP, ORSA_PROXY_DECLARE_CAL)
#undef ORSA_PROXY_DECLARE_OP
#undef ORSA_PROXY_DECLARE_CAL
};
