// Small helpers shared by the XML conformance tests: texts with the service's
// namespaces declared, table-driven reading into a message class, and the
// written form of an object with the engine's boilerplate taken off.
#ifndef VSC_TESTS_XML_XML_FIXTURE_H
#define VSC_TESTS_XML_XML_FIXTURE_H

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xml/xml_io.h"
#include "tests/xml/operations.h"

namespace vsc::xmltest {

namespace xml = vsc::binding::xml;

enum Mode { kLenient, kStrict };

inline soap_mode engineMode(Mode m) {
  return xml::kClientMode | (m == kStrict ? SOAP_XML_STRICT : 0);
}

// Declares the namespaces on the first start tag of `xml`.
inline std::string withNs(const std::string &xml) {
  auto end = xml.find_first_of(" />", 1);
  return xml.substr(0, end) + kNamespaces + xml.substr(end);
}

// Null-safe text of a member, "-" for null.
inline std::string s(const char *p) { return p ? "'" + std::string(p) + "'" : "-"; }
template <class V>
std::string s(const V *p) {
  if (!p) return "-";
  std::ostringstream os;
  os << *p;
  return os.str();
}

struct ReadCase {
  const char *name;
  Mode mode;
  std::string xml;   // one element; namespaces are added
  int error;         // expected engine error
  std::string fields;  // describe() of the object read (checked when error is 0)
};

// Reads each case into a fresh T through its soap_get with `tag` and checks
// the error and, on success, the fields `describe` prints.
template <class T, class Describe>
void checkReads(const char *tag, const std::vector<ReadCase> &cases, Describe describe) {
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx(engineMode(c.mode));
    T obj;
    obj.soap_default(ctx);
    int err = xml::fromXml(ctx.get(), withNs(c.xml), obj, tag);
    EXPECT_EQ(err, c.error);
    if (err == SOAP_OK && c.error == SOAP_OK) { EXPECT_EQ(describe(obj), c.fields); }
  }
}

// What a writer produced, without the XML declaration and the prefixed
// namespace declarations the engine puts on the first element.
inline std::string stripped(const std::string &out) {
  static const std::regex decl(R"(^<\?xml[^>]*\?>\n?)");
  static const std::regex ns(R"( xmlns:[A-Za-z0-9-]+="[^"]*")");
  return std::regex_replace(std::regex_replace(out, decl, ""), ns, "");
}

// Writes `obj` as the top-level element `tag` and returns the stripped text.
template <class T>
std::string written(const T &obj, const char *tag = nullptr, const char *type = nullptr) {
  xml::Context ctx;
  return stripped(xml::toXml(ctx.get(), obj, tag, type));
}

}  // namespace vsc::xmltest

#endif  // VSC_TESTS_XML_XML_FIXTURE_H
