// Test support: a test run as root sees file modes as a user's program
// does, so that a file of mode 000 is one it cannot read. Root reads and
// searches every file by two capabilities; this drops them from the test's
// thread, and with it from every thread it starts later. Each test runs in
// a process of its own (gtest_discover_tests), so nothing outlives the test.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace penlore::testing {

inline void honour_file_modes() {
  if (::geteuid() != 0) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
  const unsigned dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~dropped;
  data[0].permitted &= ~dropped;
  data[0].inheritable &= ~dropped;
  ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

}  // namespace penlore::testing
