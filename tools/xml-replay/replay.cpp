// Reads every file given (or every file in a folder given) the way the XML
// response fuzzer does, the first byte picking the operation, and prints one
// line per file: its name, the operation, the engine error and what was read,
// written back out as XML (escaped). Two builds of the engine that print the
// same lines for a corpus read it the same.
// Usage: vsc-xml-replay FILE-OR-FOLDER...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/xml/operations.h"
#include "tests/xml/xml_io.h"

namespace {

std::string escaped(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void replay(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) return;
  using namespace vsc::xmltest;
  const auto &ops = operations();
  const Operation &op = ops[static_cast<unsigned char>(data[0]) % ops.size()];
  std::string back;
  readBack = &back;
  vsc::binding::xml::Context ctx;
  const int err = readResponse(ctx.get(), op, httpResponse(data.substr(1)));
  readBack = nullptr;
  std::printf("%s %s %d %s\n", file.filename().c_str(), op.name, err, escaped(back).c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg)) {
      for (const auto &entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const auto &f : files) replay(f);
  }
  return 0;
}
