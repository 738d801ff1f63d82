// Results on the creator thread: the dispatch to the host's listeners.
#include "VelSoapClient/client/VelSoapClientImpl.h"

#include <utility>

#include "host/strguard/securewipe.h"

vsc::ResultEnvelope::~ResultEnvelope() {
  if (!secret) return;
  // The whole buffer: a short text lives inside the string itself, past its end once cleared.
  if (std::string* text = std::get_if<std::string>(&payload)) {
    secureZero(text->data(), text->capacity());
    text->clear();
  }
}

namespace {

template <typename T>
const T& payloadAs(std::uintptr_t field) {
  return *reinterpret_cast<const T*>(field);
}

// The record of the result the client's own task is delivering on this
// thread. Results travel as tasks, never as messages, so an item that reaches
// the hooked handler any other way is the host's own, whatever its fields say.
thread_local const RequestResult* t_delivering = nullptr;

struct Delivering {
  explicit Delivering(const RequestResult* record) : outer(std::exchange(t_delivering, record)) {}
  ~Delivering() { t_delivering = outer; }
  Delivering(const Delivering&) = delete;
  Delivering& operator=(const Delivering&) = delete;
  const RequestResult* const outer;
};

bool isResultCode(std::uintptr_t code) {
  return code >= static_cast<std::uintptr_t>(vsc::kJobLogin) &&
         code <= static_cast<std::uintptr_t>(vsc::kResultLoginRedirected);
}

}  // namespace

void VelSoapClientImpl::postResult(int messageCode, std::unique_ptr<RequestResult> record,
                                   vsc::ResultPayload payload) {
  auto envelope = std::make_shared<vsc::ResultEnvelope>();
  envelope->record = std::move(record);
  envelope->payload = std::move(payload);
  postResult(messageCode, std::move(envelope));
}

void VelSoapClientImpl::postResult(int messageCode, std::shared_ptr<vsc::ResultEnvelope> envelope) {
  std::uintptr_t payloadField = 0;
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (!std::is_same_v<T, std::monostate>) payloadField = reinterpret_cast<std::uintptr_t>(&value);
      },
      envelope->payload);
  const vsc::host::MsgItem item = vsc::host::makeItem(static_cast<std::uintptr_t>(messageCode), payloadField,
                                                      reinterpret_cast<std::uintptr_t>(envelope->record.get()), 0);
  vsc::host::post(m_creatorLoopId, [this, item, envelope] {
    Delivering own(envelope->record.get());
    OnResultMessage(item);
  });
}

void VelSoapClientImpl::OnResultMessage(const vsc::host::MsgItem& result) {
  // The code first, and no field read as a pointer unless it is ours.
  if (!isResultCode(result.code) || t_delivering == nullptr ||
      result.arg2 != reinterpret_cast<std::uintptr_t>(t_delivering)) {
    vsc::host::passOn(result);
    return;
  }
  // Once UninitVelSoap has begun nothing more reaches a listener: a host may
  // delete its listeners as soon as it returns, before its loop runs again.
  if (m_bCreatorUnhooked || engineGone()) return;
  const int code = static_cast<int>(result.code);
  const std::uintptr_t payload = result.arg1;
  const RequestResult& record = *reinterpret_cast<const RequestResult*>(result.arg2);
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    if (m_setPendingRequests.count(record.requestId) == 0) return;
  }
  forEachListener([&](VelSoapEvent* listener) {
    switch (code) {
      case vsc::kJobLogin:
        if (!record.reason.empty())
          listener->OnLoginFailed(record);
        else
          listener->OnLoginSucceeded(record);
        break;
      case vsc::kJobOneTimePassword:
        listener->OnOneTimePassword(payloadAs<std::string>(payload), record);
        break;
      case vsc::kJobAllConfig:
        listener->OnAllConfig(payloadAs<std::vector<ConfigItem>>(payload), record);
        break;
      case vsc::kResultLoginRedirected:
        listener->OnLoginRedirected(payloadAs<std::vector<std::string>>(payload), record);
        break;
      case vsc::kJobSetCalendaring:
        listener->OnSetCalendaring(payloadAs<std::string>(payload));
        break;
      case vsc::kJobGetCalendaring:
        listener->OnGetCalendaring(payloadAs<std::string>(payload));
        break;
      default:
        break;
    }
  });
  std::lock_guard<std::mutex> state(m_stateLock);
  m_setPendingRequests.erase(record.requestId);
}
