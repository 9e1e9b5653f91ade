// Test support: a gtest parameter name made of a table row's `name` (its
// letters and digits), for rows that read as sentences.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace penlore::testing {

template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

}  // namespace penlore::testing
