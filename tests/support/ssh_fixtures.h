// Test support: real SSH key pairs made by ssh-keygen.
// Header-only so that any test program can include it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_home.h"

namespace penlore::testing {

// A new ed25519 pair at `path` (and `path`.pub), with or without a passphrase.
inline void make_ssh_key(const std::filesystem::path& path, const std::string& passphrase = "") {
  std::filesystem::create_directories(path.parent_path());
  const std::string command = "ssh-keygen -q -t ed25519 -C test -N '" + passphrase + "' -f '" +
                              path.string() + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(run_shell(command), 0) << command;
}

}  // namespace penlore::testing
