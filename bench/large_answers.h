// The answers the benchmarks read: the largest ones a presence server gives
// and the contact information of a keep-alive exchange.
#ifndef VSC_BENCH_LARGE_ANSWERS_H
#define VSC_BENCH_LARGE_ANSWERS_H

#include <string>

namespace vsc::bench {

// The answer element of get_non_presence_aware_contacts: `groups` groups of
// `perGroup` contacts each.
inline std::string contactsAnswer(int groups, int perGroup) {
  std::string s = "<ns1:get-non-presence-aware-contacts-resp>";
  for (int g = 0; g < groups; ++g) {
    s += "<ns1:group name=\"Group " + std::to_string(g) + "\">";
    for (int c = 0; c < perGroup; ++c) {
      const int id = g * perGroup + c;
      s += "<ns1:persona-id nickname=\"Contact " + std::to_string(id) + "\">user" + std::to_string(id) +
           "@example.org</ns1:persona-id>";
    }
    s += "</ns1:group>";
  }
  return s + "</ns1:get-non-presence-aware-contacts-resp>";
}

// The answer element of get_all_config with `properties` system properties,
// every fifth one holding XML.
inline std::string allConfigAnswer(int properties) {
  std::string s = "<ns1:get-all-config-resp><ns1:get-system-config-resp>";
  for (int p = 0; p < properties; ++p) {
    s += "<ns1:property name=\"setting." + std::to_string(p) + "\">";
    s += p % 5 ? "value " + std::to_string(p) + " of the system configuration"
               : "<list><item>" + std::to_string(p) + "</item><item>b</item></list>";
    s += "</ns1:property>";
  }
  return s + "</ns1:get-system-config-resp><ns1:get-im-domains-resp><ns1:domain name=\"example.org\"/>"
             "</ns1:get-im-domains-resp></ns1:get-all-config-resp>";
}

// The answer element of get_contact_info with `records` vCards.
inline std::string contactInfoAnswer(int records) {
  std::string body = "<ns1:get-contact-info-resp>";
  for (int i = 0; i < records; ++i) {
    const std::string n = std::to_string(i);
    body += "<ns1:contact-info persona-id=\"persona" + n +
            "@example.com\" domain=\"example.com\" contentType=\"text/vcard\" version=\"3\">"
            "BEGIN:VCARD VERSION:3.0 FN:Contact " + n + " TEL;TYPE=work:+1 555 0100 " + n +
            " EMAIL:contact" + n + "@example.com END:VCARD</ns1:contact-info>";
  }
  return body + "</ns1:get-contact-info-resp>";
}

}  // namespace vsc::bench

#endif  // VSC_BENCH_LARGE_ANSWERS_H
