/*
 * Answers from values fixed at compile time: the version and release time are macros the build
 * must define, or compilation stops, and the platform follows the compiler's target macros.
 */
#include "utils/build_info.h"

#ifndef PENLORE_VERSION
#error "PENLORE_VERSION must be defined by the build"
#endif
#ifndef PENLORE_RELEASE_TIME
#error "PENLORE_RELEASE_TIME must be defined by the build"
#endif

namespace penlore {

std::string app_version() { return PENLORE_VERSION; }

std::string app_release_time() { return PENLORE_RELEASE_TIME; }

std::string build_platform() {
#if defined(__linux__)
  std::string os = "linux";
#elif defined(__APPLE__)
  std::string os = "macos";
#elif defined(__FreeBSD__)
  std::string os = "freebsd";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "x86";
#elif defined(__arm__)
  const char* arch = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  // The width test is needed because 32-bit RISC-V targets define __riscv too; those end up as
  // "unknown".
  const char* arch = "riscv64";
#else
  const char* arch = "unknown";
#endif
  return os + "/" + arch;
}

}  // namespace penlore
