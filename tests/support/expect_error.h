// Test support: asserting that a result failed with an exact error text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "utils/result.h"

namespace penlore::testing {

template <typename T>
void expect_error(const Result<T>& result, const std::string& text) {
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), text);
}

}  // namespace penlore::testing
