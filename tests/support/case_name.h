// Table-driven cases that carry a `name`: the name is the case's part of the
// test name, so test names stay readable and the same from build to build.
// Each case type also gives GoogleTest a PrintTo, which prints the name.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vsc::test {

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace vsc::test
