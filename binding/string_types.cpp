// Serializers of the xsd string types that the definition declares extern.
// They behave as those of xsd:string, each under its own type id: the text is
// written escaped and read unchanged (flag 1: no white-space processing, no
// pattern, no length bound), as every string of the service is.

#include "soapH.h"

#define VSC_PLAIN_STRING_TYPE(T)                                                                \
  void soap_default_##T(struct soap *, char **a) { *a = nullptr; }                             \
  void soap_serialize_##T(struct soap *soap, char *const *a) {                                 \
    (void)soap_reference(soap, *a, SOAP_TYPE_##T);                                             \
  }                                                                                             \
  const char *soap_##T##2s(struct soap *, char *s) { return s; }                               \
  int soap_out_##T(struct soap *soap, const char *tag, int id, char *const *a, const char *type) { \
    return soap_outstring(soap, tag, id, a, type, SOAP_TYPE_##T);                              \
  }                                                                                             \
  int soap_s2##T(struct soap *soap, const char *s, char **a) {                                  \
    return soap_s2char(soap, s, a, 1, 0, -1, nullptr);                                          \
  }                                                                                             \
  char **soap_in_##T(struct soap *soap, const char *tag, char **a, const char *type) {         \
    return soap_instring(soap, tag, a, type, SOAP_TYPE_##T, 1, 0, -1, nullptr);                \
  }

VSC_PLAIN_STRING_TYPE(xsd__NMTOKEN)
VSC_PLAIN_STRING_TYPE(xsd__integer)
VSC_PLAIN_STRING_TYPE(xsd__nonNegativeInteger)
VSC_PLAIN_STRING_TYPE(xsd__normalizedString)
VSC_PLAIN_STRING_TYPE(xsd__positiveInteger)
VSC_PLAIN_STRING_TYPE(xsd__token)
