// The data directory as commands and tray work receive it.
//
// Every command that needs an initialised data directory declares it as a
// row parameter (`injected_data_dir()`, command_table.h) and receives the
// root as an argument; the refusal text below exists only here.
#pragma once

#include <filesystem>

#include "utils/result.h"
#include "utils/window_text.h"

namespace penlore {

// The refusal of a command whose data directory does not exist.
inline constexpr const char* kNotInitialized = window_text("Penlore not initialized");

// Refuses with kNotInitialized when `root` does not exist.
Status check_initialized(const std::filesystem::path& root);

// The data directory (`sync_dir()`), refused as above when it does not exist.
Result<std::filesystem::path> initialized_data_dir();

}  // namespace penlore
