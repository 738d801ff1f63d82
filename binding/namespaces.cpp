// Defines the engine's default namespace table ("namespaces") from the
// generated map: SOAP 1.2 envelope written, SOAP 1.1 accepted, dated XML
// Schema patterns, "ns1" for the service namespace.
#include "soapH.h"
#include "OrsaSoapServiceBinding.nsmap"
