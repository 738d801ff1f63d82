// Settings that change the engine: they run on the worker under the SOAP
// lock, in order with the jobs; called elsewhere they queue themselves there.
#include "VelSoapClient/client/VelSoapClientImpl.h"

bool VelSoapClientImpl::postUnlessOnWorker(std::function<void()> again) {
  if (onWorkerThread()) return false;
  // After shut-down the worker is gone and the setting has nothing to change.
  if (!engineGone()) postToWorker(std::move(again));
  return true;
}

void VelSoapClientImpl::SetEdgeServiceLocation(const std::string& location, std::uint32_t first,
                                               std::uint32_t second) {
  if (postUnlessOnWorker([this, location, first, second] {
        static_cast<VelSoapClient*>(this)->SetEdgeServiceLocation(location, first, second);
      }))
    return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  std::lock_guard<std::mutex> state(m_stateLock);
  m_edgeLocation = kfx::edge::EdgeServiceLocation{location, first, second};
}
