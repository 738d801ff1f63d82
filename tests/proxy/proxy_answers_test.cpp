// Every operation through the proxy's call sequence with the answers the
// server sends, served from memory as the answer fuzzer serves them: what
// each kind of answer gives, and that the next call on a fresh connection
// reads its Fault whatever the first answer was.

#include "fuzz/proxy/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace vsc::fuzzproxy {
namespace {

TEST(ProxyAnswers, EveryOperationTakesEachKindOfAnswer) {
    for (std::size_t i = 0; i < calls().size(); ++i) {
        for (const SampleAnswer& a : sampleAnswers(i)) {
            SCOPED_TRACE(std::string(calls()[i].name) + ", " + a.kind);
            const Outcome out = exchange(calls()[i], a.http);
            EXPECT_EQ(a.result, out.first);
            EXPECT_TRUE(out.freshSecond);
            EXPECT_EQ(SOAP_SVR_FAULT, out.second);
            EXPECT_TRUE(out.faultRead);
        }
    }
}

}  // namespace
}  // namespace vsc::fuzzproxy
