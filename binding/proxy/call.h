#pragma once
// The one call sequence behind every operation of the proxy: count, connect,
// send, then read the answer or the Fault that stands in its place. The
// operation supplies its request writer and its answer reader.

#include <stdsoap2.h>

namespace vsc::proxy {

struct OperationText {
    const char* action;        // SOAPAction sent when the caller gives none
    const char* requestTag;    // "-ns1:<element>": the writer's element, no wrapper of its own
    const char* responseTag;   // element of the answer
    const char* responseType;  // type name handed to the answer's reader, or null
};

// A request wrapper with its reference marker and its writer.
struct RequestWriter {
    const void* wrapper;
    void (*serialize)(struct soap*, const void* wrapper);
    int (*put)(struct soap*, const void* wrapper, const char* tag, const char* type);
};

template <class Wrapper, void (*Serialize)(struct soap*, const Wrapper*),
          int (*Put)(struct soap*, const Wrapper*, const char*, const char*)>
RequestWriter requestWriter(const Wrapper& wrapper) {
    return {&wrapper,
            [](struct soap* s, const void* w) { Serialize(s, static_cast<const Wrapper*>(w)); },
            [](struct soap* s, const void* w, const char* tag, const char* type) {
                return Put(s, static_cast<const Wrapper*>(w), tag, type);
            }};
}

// How an operation takes its answer.
class ResponseReader {
 public:
    // False: send the request and read nothing.
    virtual bool wanted() const { return true; }
    // The request went out whole.
    virtual void sent() {}
    // Before the HTTP answer is read.
    virtual void prepare(struct soap*) {}
    // Reads the answer element; false (or the engine error set) means a Fault
    // may stand in its place.
    virtual bool read(struct soap* soap, const OperationText& op) = 0;
    // The message was read to its end.
    virtual void received() {}

 protected:
    ~ResponseReader() = default;
};

// A response object of a generated class (soap_default, soap_get).
template <class Response>
class ObjectReader final : public ResponseReader {
 public:
    explicit ObjectReader(Response* response) : response_(response) {}
    bool wanted() const override { return response_ != nullptr; }
    void prepare(struct soap* soap) override { response_->soap_default(soap); }
    bool read(struct soap* soap, const OperationText& op) override {
        response_->soap_get(soap, op.responseTag, op.responseType);
        return soap->error == SOAP_OK;
    }

 private:
    Response* response_;
};

// A status text taken from a response wrapper; the caller's pointer is
// emptied once the request has been sent and set only from a whole answer.
template <class Wrapper, Wrapper* (*Get)(struct soap*, Wrapper*, const char*, const char*),
          char* Wrapper::*Status>
class StatusReader final : public ResponseReader {
 public:
    StatusReader(char*& status, const char* wrapperTag) : status_(status), wrapperTag_(wrapperTag) {}
    void sent() override { status_ = nullptr; }
    bool read(struct soap* soap, const OperationText&) override {
        answer_ = Get(soap, nullptr, wrapperTag_, nullptr);
        return answer_ != nullptr && soap->error == SOAP_OK;
    }
    void received() override { status_ = answer_->*Status; }

 private:
    char*& status_;
    const char* wrapperTag_;
    Wrapper* answer_ = nullptr;
};

// Runs one exchange. soapEndpoint is the proxy's endpoint member: a given
// endpoint replaces it, and the default fills it while none was ever given
// (null; an empty endpoint stays and fails to connect).
// Gives the engine error, 0 on success.
int callOperation(struct soap* soap, const char*& soapEndpoint, const char* endpoint, const char* action,
                  const OperationText& op, const RequestWriter& request, ResponseReader& response);

}  // namespace vsc::proxy
