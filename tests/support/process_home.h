// Test support: the home of a whole test program. Before any test runs, the
// program's HOME becomes a fresh private folder, which is also its
// XDG_RUNTIME_DIR, with the other XDG folders unset; the folder is removed
// when the program ends. So what a test writes without a `TempHome` of its
// own (the crash log of a panicking command, in the home's state folder;
// the ssh socket folder of a sync killed half-way, in the runtime folder)
// lands there, never in the home or the /tmp of whoever runs the tests.
#pragma once

#include <filesystem>

namespace penlore::testing {

// The program's own home (the HOME it started its tests with).
const std::filesystem::path& process_home();

}  // namespace penlore::testing
