// Contacts answers in shapes that a careless reader takes in more than linear
// time: many references to one id, many class references, many lists with a
// reference each, many attribute names, many attributes on one element, many
// namespace declarations in scope. Each is the body of a
// get-non-presence-aware-contacts response of n repeated items; `Plain` is the
// linear reference. Shared by the reading tests and the shapes benchmark.
#ifndef VSC_TESTS_XML_ANSWER_SHAPES_H
#define VSC_TESTS_XML_ANSWER_SHAPES_H

#include <string>

namespace vsc::xmltest {

enum class AnswerShape {
  Plain,   // n persona-ids in one group
  OneId,   // n groups, each one persona-id referring to ONE id defined at the end
  GroupRefs,  // n groups with ids, then n groups each referring to one of them
  Lists,   // n unknown elements with ids, each read (xsi:type) as a contacts list whose one
           // group refers to an id of its own defined at the end
  UniqueAttributes,  // n persona-ids, each with an attribute of a name of its own
  Attributes,        // one persona-id with n attributes
  NamespaceDecls,    // n namespace declarations on the response, then n persona-ids
  GroupChain,  // n groups, each with an id and referring to the next, the last one defined at the end:
               // each is complete only once the next one is, in the order opposite to the ids'
};

inline constexpr AnswerShape kAllAnswerShapes[] = {
    AnswerShape::Plain,      AnswerShape::OneId,           AnswerShape::GroupRefs,
    AnswerShape::Lists,      AnswerShape::UniqueAttributes, AnswerShape::Attributes,
    AnswerShape::NamespaceDecls, AnswerShape::GroupChain};

inline const char *shapeName(AnswerShape shape) {
  switch (shape) {
    case AnswerShape::Plain: return "plain";
    case AnswerShape::OneId: return "oneid";
    case AnswerShape::GroupRefs: return "grefs";
    case AnswerShape::Lists: return "lists";
    case AnswerShape::UniqueAttributes: return "uattr";
    case AnswerShape::Attributes: return "attrs";
    case AnswerShape::NamespaceDecls: return "nsdecl";
    case AnswerShape::GroupChain: return "chain";
  }
  return "?";
}

// The response element (to wrap with envelope()) of `shape` with n items.
inline std::string shapedContactsAnswer(AnswerShape shape, long n) {
  const std::string open = "<ns1:get-non-presence-aware-contacts-resp";
  const std::string close = "</ns1:get-non-presence-aware-contacts-resp>";
  std::string b;
  switch (shape) {
    case AnswerShape::OneId:
      b = open + ">";
      for (long k = 0; k < n; k++) b += "<ns1:group><ns1:persona-id ref=\"x\"/></ns1:group>";
      return b + "<ns1:group><ns1:persona-id id=\"x\">p</ns1:persona-id></ns1:group>" + close;
    case AnswerShape::GroupRefs:
      b = open + ">";
      for (long k = 0; k < n; k++) b += "<ns1:group id=\"g" + std::to_string(k) + "\" name=\"x\"/>";
      for (long k = 0; k < n; k++) b += "<ns1:group ref=\"g" + std::to_string(k) + "\"/>";
      return b + close;
    case AnswerShape::Lists:
      b = open + " xmlns:w=\"urn:w\">";
      for (long k = 0; k < n; k++)
        b += "<w:x id=\"g" + std::to_string(k) +
             "\" xsi:type=\"ns1:NonPresenceAwareContactListType\"><ns1:group name=\"a\">"
             "<ns1:persona-id ref=\"y" + std::to_string(k) + "\"/></ns1:group></w:x>";
      b += "<ns1:group name=\"d\">";
      for (long k = 0; k < n; k++) b += "<ns1:persona-id id=\"y" + std::to_string(k) + "\">p</ns1:persona-id>";
      return b + "</ns1:group>" + close;
    case AnswerShape::UniqueAttributes:
      b = open + "><ns1:group name=\"g\">";
      for (long k = 0; k < n; k++) b += "<ns1:persona-id a" + std::to_string(k) + "=\"v\">p</ns1:persona-id>";
      return b + "</ns1:group>" + close;
    case AnswerShape::Attributes:
      b = open + "><ns1:group name=\"g\"><ns1:persona-id";
      for (long k = 0; k < n; k++) b += " a" + std::to_string(k) + "=\"v\"";
      return b + ">p</ns1:persona-id></ns1:group>" + close;
    case AnswerShape::NamespaceDecls:
      b = open;
      for (long k = 0; k < n; k++) b += " xmlns:q" + std::to_string(k) + "=\"urn:q" + std::to_string(k) + "\"";
      b += "><ns1:group name=\"g\">";
      for (long k = 0; k < n; k++) b += "<ns1:persona-id>p</ns1:persona-id>";
      return b + "</ns1:group>" + close;
    case AnswerShape::GroupChain:
      b = open + ">";
      for (long k = 0; k < n; k++)
        b += "<ns1:group id=\"c" + std::to_string(k) + "\" ref=\"c" + std::to_string(k + 1) + "\"/>";
      return b + "<ns1:group id=\"c" + std::to_string(n) + "\" name=\"x\"/>" + close;
    case AnswerShape::Plain:
      break;
  }
  b = open + "><ns1:group name=\"g\">";
  for (long k = 0; k < n; k++) b += "<ns1:persona-id>p</ns1:persona-id>";
  return b + "</ns1:group>" + close;
}

}  // namespace vsc::xmltest

#endif
