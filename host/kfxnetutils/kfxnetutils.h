#pragma once
// Everything the client takes from the host's network utilities.

#include "host/kfxnetutils/certverifier.h"
#include "host/kfxnetutils/edgeutils.h"
#include "host/kfxnetutils/httputils.h"
#include "host/kfxnetutils/policies.h"
#include "host/kfxnetutils/sniutil.h"
#include "host/kfxnetutils/tomcatport.h"
