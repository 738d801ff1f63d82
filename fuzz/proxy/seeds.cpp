// Writes the answer fuzzer's seed corpus into the folder given: every
// operation's sample answers (sampleAnswers) and the answers that once found
// a fault in the engine's reading, each behind the byte of its operation.
#include <fstream>
#include <iostream>
#include <string>

#include "fuzz/proxy/answers.h"
#include "tests/xml/operations.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
    return 2;
  }
  const auto &all = vsc::fuzzproxy::calls();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto answers = vsc::fuzzproxy::sampleAnswers(i);
    for (std::size_t k = 0; k < answers.size(); ++k) {
      std::ofstream out(std::string(argv[1]) + "/" + all[i].name + "-" + std::to_string(k), std::ios::binary);
      out << static_cast<char>(i) << answers[k].http;
      if (!out) return 1;
    }
  }
  // The answers that once found a fault in the engine's reading.
  const auto &found = vsc::xmltest::foundAnswers();
  for (std::size_t k = 0; k < found.size(); ++k) {
    std::size_t i = 0;
    while (i < all.size() && std::string(all[i].name) != found[k].op) ++i;
    if (i == all.size()) return 1;
    std::ofstream out(std::string(argv[1]) + "/found-" + std::to_string(k), std::ios::binary);
    out << static_cast<char>(i) << vsc::xmltest::httpResponse(vsc::xmltest::envelope(found[k].body));
    if (!out) return 1;
  }
  return 0;
}
