// The SOAP traffic log files a login job deletes; the library never writes them.
#include "VelSoapClient/client/VelSoapClientImpl.h"

#include "host/sys/process.h"

bool VelSoapClientImpl::DeleteSoapLogFiles() {
  const std::string folder = vsc::sys::executableFolder();
  // Without a known folder the names would resolve elsewhere: delete nothing.
  if (folder.empty()) return true;
  for (const char* name : {"SENT.log", "RECV.log", "QuillSoapLog.txt"}) vsc::sys::deleteFile(folder + "/" + name);
  return true;
}
