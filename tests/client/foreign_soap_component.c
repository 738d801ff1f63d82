/* Another SOAP-based component of the host: its own namespace table and
   element glue, defined in the global scope, as a generated binding of a
   different service defines them. The client library must not bind to them. */
#include <stddef.h>

struct Namespace {
  const char* id;
  const char* ns;
  const char* in;
  const char* out;
};

#define VSC_FOREIGN __attribute__((visibility("default")))

VSC_FOREIGN struct Namespace namespaces[] = {
  {"SOAP-ENV", "urn:foreign:envelope", NULL, NULL},
  {"ns1", "urn:foreign:service", NULL, NULL},
  {NULL, NULL, NULL, NULL},
};

VSC_FOREIGN void* soap_getelement(void* soap, const char* tag, int* type) {
  (void)soap; (void)tag; (void)type;
  return NULL;
}

VSC_FOREIGN int soap_putelement(void* soap, const void* ptr, const char* tag, int id, int type) {
  (void)soap; (void)ptr; (void)tag; (void)id; (void)type;
  return 1;
}

VSC_FOREIGN void soap_markelement(void* soap, const void* ptr, int type) {
  (void)soap; (void)ptr; (void)type;
}
