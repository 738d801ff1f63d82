// Writes the response fuzzer's seed corpus into the folder given: every
// operation's sample response (SOAP 1.2 and 1.1) and a SOAP Fault, each
// behind the byte that selects the operation, the inputs that once found a
// fault, so that every run reads them again first, and small contacts
// answers in the shapes of ids and attributes that the engine's indexes,
// logs and worklists serve.
#include <fstream>
#include <iostream>
#include <string>

#include "tests/xml/answer_shapes.h"
#include "tests/xml/operations.h"

int main(int argc, char **argv) {
  using namespace vsc::xmltest;
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
    return 2;
  }
  const std::string fault =
      "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>"
      "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">bad</SOAP-ENV:Text>"
      "</SOAP-ENV:Reason><SOAP-ENV:Detail><ns1:status ret-code=\"1\"/></SOAP-ENV:Detail>"
      "</SOAP-ENV:Fault>";
  const auto &ops = operations();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string bodies[] = {envelope(ops[i].sample), envelope(ops[i].sample, 1), envelope(fault)};
    for (std::size_t k = 0; k < 3; ++k) {
      std::ofstream out(std::string(argv[1]) + "/" + ops[i].name + "-" + std::to_string(k),
                        std::ios::binary);
      out << static_cast<char>(i) << bodies[k];
      if (!out) return 1;
    }
  }
  // An unquoted attribute value whose first character decodes to 0x7FFFFFFF
  // (the blank test after '=' overflowed).
  const std::string found[] = {
      std::string(1, '\0') + envelope("<ns1:a b=\xfd\xbf\xbf\xbf\xbf\xbf></ns1:a>"),
  };
  std::size_t k = 0;
  auto write = [&](const std::string &input) {
    std::ofstream out(std::string(argv[1]) + "/found-" + std::to_string(k++), std::ios::binary);
    out << input;
    return static_cast<bool>(out);
  };
  for (const std::string &f : found)
    if (!write(f)) return 1;
  for (const FoundAnswer &f : foundAnswers())
    if (!write(static_cast<char>(&operation(f.op) - ops.data()) + envelope(f.body))) return 1;
  const char contacts = static_cast<char>(&operation("get_non_presence_aware_contacts") - ops.data());
  for (AnswerShape shape : kAllAnswerShapes)
    if (!write(contacts + envelope(shapedContactsAnswer(shape, 12)))) return 1;
  // groups referring to groups before and after them, along chains
  if (!write(contacts + envelope("<ns1:get-non-presence-aware-contacts-resp>"
                                 "<ns1:group id=\"a\" ref=\"c\"/><ns1:group id=\"b\" name=\"x\"/>"
                                 "<ns1:group id=\"c\" ref=\"b\"/><ns1:group ref=\"a\"/><ns1:group id=\"d\" ref=\"a\"/>"
                                 "</ns1:get-non-presence-aware-contacts-resp>")))
    return 1;
  return 0;
}
