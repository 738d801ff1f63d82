/*
 * Reads XML requests into a property tree and builds response XML as strings. On the reading side
 * the parsed root is searched level by level through lookups that return pointers into the tree,
 * so the root must outlive them. Element lookups ignore namespace prefixes, while attribute
 * lookups compare the full name. On the writing side attribute values are escaped as they are
 * added but inner XML goes in verbatim, so nested elements are built from the inside out.
 */
#include "tools/simulator/xml.h"

#include <boost/property_tree/xml_parser.hpp>

#include <sstream>
#include <stdexcept>

namespace vsc::sim {

namespace pt = boost::property_tree;

Node parseXml(const std::string& text) {
  std::istringstream in(text);
  Node root;
  try {
    // Whitespace is not trimmed here, so node data keeps its blanks and line breaks until text()
    // strips them.
    pt::read_xml(in, root, pt::xml_parser::no_comments);
  } catch (const pt::xml_parser_error& e) {
    throw std::runtime_error(std::string("request is not XML: ") + e.message());
  }
  return root;
}

// Returns a view into the argument, which must stay alive while the result is used; a name without
// a colon comes back whole.
std::string_view localName(std::string_view qualified) {
  size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view prefixOf(std::string_view qualified) {
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

namespace {
// The parser stores attributes in a child node beside the real elements; without this check
// firstElement could return that node.
bool isElementKey(const std::string& key) { return key != "<xmlattr>" && key != "<xmlcomment>"; }
}  // namespace

const Node* child(const Node& node, std::string_view local) {
  for (const auto& [key, value] : node)
    if (isElementKey(key) && localName(key) == local) return &value;
  return nullptr;
}

std::vector<const Node*> children(const Node& node, std::string_view local) {
  std::vector<const Node*> found;
  for (const auto& [key, value] : node)
    if (isElementKey(key) && localName(key) == local) found.push_back(&value);
  return found;
}

std::optional<std::pair<std::string, const Node*>> firstElement(const Node& node) {
  for (const auto& [key, value] : node)
    if (isElementKey(key)) return std::make_pair(key, &value);
  return std::nullopt;
}

std::optional<std::string> attribute(const Node& node, std::string_view name) {
  auto attrs = node.get_child_optional("<xmlattr>");
  if (!attrs) return std::nullopt;
  for (const auto& [key, value] : *attrs)
    if (key == name) return value.data();
  return std::nullopt;
}

std::string attributeOr(const Node& node, std::string_view name, std::string fallback) {
  auto value = attribute(node, name);
  // An attribute that is present but empty wins over the fallback.
  return value ? *value : std::move(fallback);
}

std::string text(const Node& node) {
  const std::string& data = node.data();
  size_t first = data.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  size_t last = data.find_last_not_of(" \t\r\n");
  // For " ab " first is 1 and last is 2, so the length is 2.
  return data.substr(first, last - first + 1);
}

std::string escape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  // Input is read once, so the ampersands added here are not escaped again; input that is already
  // escaped gets escaped a second time.
  for (char c : raw) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string element(std::string_view name, const Attributes& attributes, std::string_view inner) {
  std::string out = "<";
  out += name;
  for (const auto& [key, value] : attributes) {
    out += ' ';
    out += key;
    out += "=\"";
    out += escape(value);
    out += '"';
  }
  if (inner.empty()) return out + "/>";
  out += '>';
  out += inner;
  out += "</";
  out += name;
  out += '>';
  return out;
}

std::string textElement(std::string_view name, const Attributes& attributes, std::string_view content) {
  return element(name, attributes, escape(content));
}

}  // namespace vsc::sim
