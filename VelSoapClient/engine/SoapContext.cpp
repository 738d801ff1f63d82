// Home of the engine seam's vtable, so that code using a scripted engine does
// not pull in the real engine context.
#include "VelSoapClient/engine/SoapContext.h"

vsc::SoapContext::~SoapContext() = default;

void vsc::SoapContext::closeConnection() {}
