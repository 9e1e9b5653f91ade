#include "utils/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace penlore {
namespace {

TEST(Sha256Hex, LowerCaseHexOfTheDigest) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The reindex hashes on several threads at once, each with its own context.
TEST(Sha256Hex, ThreadsHashingAtOnceAgree) {
  const std::string expected = sha256_hex("abc");
  std::vector<std::string> last(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < last.size(); ++t) {
    threads.emplace_back([&last, t] {
      for (int i = 0; i < 200; ++i) last[t] = sha256_hex(i % 2 ? "abc" : std::string(1000, 'x'));
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& hex : last) EXPECT_EQ(hex, expected);
}

}  // namespace
}  // namespace penlore
