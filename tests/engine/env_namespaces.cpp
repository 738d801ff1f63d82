// The namespace table the engine's soap_init installs.
#include "envH.h"
#include "soap.nsmap"
