// Attributes and namespace declarations in the numbers of the answer shapes:
// what is read is the same as for a few, past the point where the engine
// finds attributes by name and namespace prefixes through an index. The
// attributes of one start tag are read in the order their names were first
// met in the message, and a start tag's marks end with it.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/xml/answer_shapes.h"
#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// Far past the engine's thresholds for indexing (16 attribute names, 16 bindings).
constexpr long kMany = 300;

const char *const kContacts = "ns1:get-non-presence-aware-contacts-resp";

std::string describeContacts(const ns1__NonPresenceAwareContactListType &r) {
  std::string out;
  for (int i = 0; i < r.__sizegroup; ++i) {
    const auto &g = r.group[i];
    out += "[" + s(g.name);
    for (int j = 0; j < g.__sizepersona_id; ++j) {
      const ns1__NonPresenceAwareContactType *p = g.persona_id[j];
      out += " " + (p ? s(p->__item) + (p->nickname ? "/" + s(p->nickname) : "") : "null");
    }
    out += "]";
  }
  return out;
}

// `n` attributes a0="v" ... in one start tag.
std::string numbered(long n, const char *prefix = " a") {
  std::string out;
  for (long k = 0; k < n; ++k) out += prefix + std::to_string(k) + "=\"v\"";
  return out;
}

std::string repeated(const std::string &item, long n) {
  std::string out;
  for (long k = 0; k < n; ++k) out += item;
  return out;
}

// `n` namespace declarations q0 ... on the response, and `inner` in one group.
std::string declared(long n, const std::string &inner) {
  std::string decls;
  for (long k = 0; k < n; ++k) decls += " xmlns:q" + std::to_string(k) + "=\"urn:q" + std::to_string(k) + "\"";
  return std::string("<ns1:get-non-presence-aware-contacts-resp") + decls + ">" + inner +
         "</ns1:get-non-presence-aware-contacts-resp>";
}

std::string group(const std::string &attrs, const std::string &content) {
  return "<ns1:group name=\"g\"" + attrs + ">" + content + "</ns1:group>";
}

// A response of the one group `attrs` and `content` make.
std::string answer(const std::string &attrs, const std::string &content) {
  return declared(0, group(attrs, content));
}

TEST(XmlAttributeShapes, TheShapesReadAsTheirSmallForms) {
  const std::string pList = repeated(" 'p'", kMany);
  checkReads<ns1__NonPresenceAwareContactListType>(kContacts, {
      {"plain", kLenient, shapedContactsAnswer(AnswerShape::Plain, kMany), 0, "['g'" + pList + "]"},
      {"an attribute name of its own on every item", kLenient,
       shapedContactsAnswer(AnswerShape::UniqueAttributes, kMany), 0, "['g'" + pList + "]"},
      {"many attributes on one item", kLenient, shapedContactsAnswer(AnswerShape::Attributes, kMany), 0,
       "['g' 'p']"},
      {"many namespace declarations in scope", kLenient,
       shapedContactsAnswer(AnswerShape::NamespaceDecls, kMany), 0, "['g'" + pList + "]"},
      {"many namespace declarations, strict", kStrict,
       shapedContactsAnswer(AnswerShape::NamespaceDecls, kMany), 0, "['g'" + pList + "]"},
  }, describeContacts);
}

TEST(XmlAttributeShapes, AttributesFoundByNameAmongMany) {
  const std::string nick = "<ns1:persona-id nickname=\"n\">p</ns1:persona-id>";
  std::string uniqueItems;
  for (long k = 0; k < kMany; ++k) uniqueItems += "<ns1:persona-id a" + std::to_string(k) + "=\"v\">q</ns1:persona-id>";
  checkReads<ns1__NonPresenceAwareContactListType>(kContacts, {
      {"nickname after many others", kLenient,
       answer("", "<ns1:persona-id" + numbered(kMany) + " nickname=\"nick\">p</ns1:persona-id>"), 0,
       "['g' 'p'/'nick']"},
      {"nickname before many others", kLenient,
       answer("", "<ns1:persona-id nickname=\"nick\"" + numbered(kMany) + ">p</ns1:persona-id>"), 0,
       "['g' 'p'/'nick']"},
      // The nickname's name was first met long before, behind many others.
      {"nickname on an item after many items with names of their own", kLenient,
       answer("", nick + uniqueItems + "<ns1:persona-id x=\"1\" nickname=\"last\">r</ns1:persona-id>"), 0,
       "['g' 'p'/'n'" + repeated(" 'q'", kMany) + " 'r'/'last']"},
      // The marks of a start tag end with it: the same name on the enclosing
      // element and on a sibling before is not seen on the next item.
      {"same name on nested elements and siblings", kLenient,
       declared(0, "<ns1:group name=\"outer\" nickname=\"o\">" + nick +
                       "<ns1:persona-id name=\"x\">q</ns1:persona-id></ns1:group>"),
       0, "['outer' 'p'/'n' 'q']"},
      {"names met in one order, then in the other", kLenient,
       answer("", "<ns1:persona-id b=\"1\" nickname=\"first\">p</ns1:persona-id>"
                 "<ns1:persona-id nickname=\"second\" b=\"2\">q</ns1:persona-id>"
                 "<ns1:persona-id" + numbered(kMany) + " nickname=\"third\" b=\"3\">r</ns1:persona-id>"),
       0, "['g' 'p'/'first' 'q'/'second' 'r'/'third']"},
      {"an empty nickname among many", kLenient,
       answer("", "<ns1:persona-id" + numbered(kMany) + " nickname=\"\">p</ns1:persona-id>"), 0,
       "['g' 'p'/'']"},
  }, describeContacts);
}

// A repeated attribute in one start tag is refused, wherever it stands
// among many; a name that an earlier or enclosing element bore is not.
TEST(XmlAttributeShapes, DuplicateAttributesRefused) {
  checkReads<ns1__NonPresenceAwareContactListType>(kContacts, {
      {"duplicate among few", kLenient, answer("", "<ns1:persona-id a=\"1\" b=\"2\" a=\"3\">p</ns1:persona-id>"),
       SOAP_SYNTAX_ERROR, ""},
      {"duplicate after many", kLenient,
       answer("", "<ns1:persona-id" + numbered(kMany) + " a7=\"again\">p</ns1:persona-id>"), SOAP_SYNTAX_ERROR, ""},
      {"duplicate of the first after many", kLenient,
       answer("", "<ns1:persona-id nickname=\"n\"" + numbered(kMany) + " nickname=\"m\">p</ns1:persona-id>"),
       SOAP_SYNTAX_ERROR, ""},
      {"duplicate on the group after many names met", kLenient,
       "<ns1:get-non-presence-aware-contacts-resp" + numbered(kMany) + ">" +
           group(numbered(kMany) + " name=\"h\"", "") + "</ns1:get-non-presence-aware-contacts-resp>",
       SOAP_SYNTAX_ERROR, ""},
      {"the same names on the next start tag", kLenient,
       answer("", "<ns1:persona-id" + numbered(kMany) + ">p</ns1:persona-id><ns1:persona-id" + numbered(kMany) +
                     " nickname=\"n\">q</ns1:persona-id>"),
       0, "['g' 'p' 'q'/'n']"},
      {"a name of the enclosing element", kLenient,
       declared(0, "<ns1:group name=\"g\"" + numbered(kMany) + "><ns1:persona-id" + numbered(kMany) +
                       " name=\"x\">p</ns1:persona-id></ns1:group>"),
       0, "['g' 'p']"},
  }, describeContacts);
}

// Attributes set for writing are found by name among many as well: a name
// set again in one start tag keeps its first value, and the next start tag
// reuses the names met before, written in the order first met (by name in
// canonical mode), each once.
TEST(XmlAttributeShapes, AttributesSetForWritingAmongMany) {
  for (soap_mode mode : {xml::kClientMode, xml::kClientMode | SOAP_XML_CANONICAL}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> names;
    for (long k = 0; k < kMany; ++k) names.push_back("a" + std::to_string(k));
    auto element = [&](const std::string &name, std::vector<std::string> order, const char *value) {
      if (mode & SOAP_XML_CANONICAL) std::sort(order.begin(), order.end());
      std::string out = "<" + name;
      for (const std::string &n : order) out += " " + n + "=\"" + value + "\"";
      return out + "></" + name + ">";
    };
    xml::Context ctx(mode);
    std::string out;
    const int err = xml::capture(ctx.get(), [&](struct soap *so) {
      for (const std::string &n : names) soap_set_attr(so, n.c_str(), "v", 1);
      for (const std::string &n : {names[7], names.back()}) soap_set_attr(so, n.c_str(), "again", 1);
      if (soap_element_begin_out(so, "x", 0, nullptr) || soap_element_end_out(so, "x")) return so->error;
      for (auto n = names.rbegin(); n != names.rend(); ++n) soap_set_attr(so, n->c_str(), "w", 1);
      soap_set_attr(so, "z", "w", 1);
      if (soap_element_begin_out(so, "y", 0, nullptr) || soap_element_end_out(so, "y")) return so->error;
      return so->error;
    }, out);
    ASSERT_EQ(err, SOAP_OK);
    std::vector<std::string> withZ = names;
    withZ.push_back("z");
    EXPECT_EQ(stripped(out), element("x", names, "v") + element("y", withZ, "w"));
  }
}

// A prefix bound again in an inner scope names the inner namespace there and
// the outer one again once that scope ends, with few and with many
// declarations in scope.
TEST(XmlAttributeShapes, PrefixRedeclaredInAnInnerScope) {
  for (long n : {0L, 3L, kMany}) {
    SCOPED_TRACE(n);
    const std::string inner = "<ns1:group name=\"in\" xmlns:q1=\"urn:ostrand:orsa:soap\">"
                              "<q1:persona-id>p</q1:persona-id>"
                              "<ns1:group xmlns:ns1=\"urn:q1\"><ns1:persona-id>hidden</ns1:persona-id></ns1:group>"
                              "<q1:persona-id>p2</q1:persona-id></ns1:group>";
    // Outside the group q1 is urn:q1 again (or unbound without the outer
    // declarations): its persona-id is no contacts item and is skipped.
    const std::string after = "<ns1:group name=\"out\"><q1:persona-id xmlns:q1=\"urn:q1\">x</q1:persona-id>"
                              "<ns1:persona-id>y</ns1:persona-id></ns1:group>";
    const std::string outer = n > 1 ? "<ns1:group name=\"out2\"><q1:persona-id>z</q1:persona-id></ns1:group>" : "";
    checkReads<ns1__NonPresenceAwareContactListType>(kContacts, {
        {"redeclared", kLenient, declared(n, inner + after + outer), 0,
         "['in' 'p' 'p2']['out' 'y']" + std::string(n > 1 ? "['out2']" : "")},
        // The declarations and their uses inside one start tag's scope only.
        {"declared on the item itself", kLenient,
         declared(n, group("", "<q1:persona-id xmlns:q1=\"urn:ostrand:orsa:soap\"" + numbered(n, " xmlns:r") +
                                   ">p</q1:persona-id><ns1:persona-id>q</ns1:persona-id>")),
         0, "['g' 'p' 'q']"},
    }, describeContacts);
  }
}

// Literal content rebuilds a start tag from its attributes in the order
// their names were first met in the message, with few and with many.
TEST(XmlAttributeShapes, LiteralStartTagsInTheOrderNamesWereMet) {
  auto describe = [](const _ns1__get_system_config_resp &r) {
    std::string out;
    for (int i = 0; i < r.__sizeproperty; ++i) {
      const auto &p = r.property[i];
      for (int j = 0; j < p.__size_get_system_config_resp_property_sequence; ++j)
        out += s(p.__get_system_config_resp_property_sequence[j].__any);
    }
    return out;
  };
  // The many names are met on the property, which reads only its name.
  auto config = [](long n, const std::string &items) {
    return "<ns1:get-system-config-resp><ns1:property" + numbered(n, " z") + " name=\"p\">" + items +
           "</ns1:property></ns1:get-system-config-resp>";
  };
  for (long n : {0L, kMany}) {
    SCOPED_TRACE(n);
    checkReads<_ns1__get_system_config_resp>("ns1:get-system-config-resp", {
        {"in the order read", kLenient, config(n, "<x b=\"1\" a=\"2\"/>"), 0, "'<x b=\"1\" a=\"2\"/>'"},
        {"in the order first met", kLenient, config(n, "<y a=\"0\" b=\"0\"/><x b=\"1\" a=\"2\" c=\"3\"/>"), 0,
         "'<y a=\"0\" b=\"0\"/>''<x a=\"2\" b=\"1\" c=\"3\"/>'"},
        {"a name of the property's", kLenient, config(n, "<x c=\"3\" name=\"n\" z1=\"1\"/>"), 0,
         n ? "'<x z1=\"1\" name=\"n\" c=\"3\"/>'" : "'<x name=\"n\" c=\"3\" z1=\"1\"/>'"},
    }, describe);
  }
}

}  // namespace
}  // namespace vsc::xmltest
