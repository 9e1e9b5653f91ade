// An owned directory stream (opendir, fdopendir), closed when the owner goes
// away.
#pragma once

#include <dirent.h>

#include <memory>

namespace penlore {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

using UniqueDir = std::unique_ptr<DIR, CloseDir>;

}  // namespace penlore
