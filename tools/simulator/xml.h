// Small XML helpers for the simulator: reading a request envelope by local
// names, and writing response elements with escaped text and attributes.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsc::sim {

using Node = boost::property_tree::ptree;

// Parses a document; throws std::runtime_error with the parser's message when it is not XML.
Node parseXml(const std::string& text);

std::string_view localName(std::string_view qualified);
std::string_view prefixOf(std::string_view qualified);

// First child, or every child, whose local name is `local`.
const Node* child(const Node& node, std::string_view local);
std::vector<const Node*> children(const Node& node, std::string_view local);
// The first element child with its qualified name; none when the node has none.
std::optional<std::pair<std::string, const Node*>> firstElement(const Node& node);

std::optional<std::string> attribute(const Node& node, std::string_view name);
std::string attributeOr(const Node& node, std::string_view name, std::string fallback = "");
std::string text(const Node& node);  // the node's own text, blanks at both ends removed

// Escaped for element text and for double-quoted attribute values.
std::string escape(std::string_view raw);

using Attributes = std::vector<std::pair<std::string, std::string>>;
// <name a="v">inner</name>, or <name a="v"/> when inner is empty; inner is XML already.
std::string element(std::string_view name, const Attributes& attributes = {}, std::string_view inner = "");
// The same with escaped text as content.
std::string textElement(std::string_view name, const Attributes& attributes, std::string_view text);

}  // namespace vsc::sim
