// Writes the answer fuzzer's seed corpus into the folder given: for every
// operation real answers as the server sends them (its sample response with
// a length, chunked, in a SOAP 1.1 envelope, with a session-key header and
// "Connection: close"), and answers of the other kinds (a Fault, an HTTP
// error with a body, a bare element), each behind the byte of its operation.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/proxy/answers.h"
#include "tests/xml/operations.h"

namespace {

std::string http(const std::string &status, const std::string &headers, const std::string &body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string &body) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                    "Transfer-Encoding: chunked\r\nServer: edge\r\n\r\n";
  for (std::size_t i = 0; i < body.size(); i += 300) {
    const std::string piece = body.substr(i, 300);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    out += std::string(size) + "\r\n" + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace

int main(int argc, char **argv) {
  using namespace vsc::xmltest;
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
    return 2;
  }
  const std::string withHeader =
      "<SOAP-ENV:Header><ns1:session-key SOAP-ENV:mustUnderstand=\"true\">k3y</ns1:session-key>"
      "</SOAP-ENV:Header>";
  const auto &all = vsc::fuzzproxy::calls();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string sample = operation(all[i].name).sample;
    std::string headed = envelope(sample);
    headed.insert(headed.find("<SOAP-ENV:Body>"), withHeader);
    const std::vector<std::string> answers = {
        httpResponse(envelope(sample)),
        chunked(envelope(sample)),
        http("200 OK", "", envelope(sample, 1)),
        http("200 OK", "Connection: close\r\n", headed),
        vsc::fuzzproxy::faultAnswer(),
        http("404 Not Found", "", "<html>not here</html>"),
        http("200 OK", "", sample),
    };
    for (std::size_t k = 0; k < answers.size(); ++k) {
      std::ofstream out(std::string(argv[1]) + "/" + all[i].name + "-" + std::to_string(k), std::ios::binary);
      out << static_cast<char>(i) << answers[k];
      if (!out) return 1;
    }
  }
  return 0;
}
