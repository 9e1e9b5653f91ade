// The objects of a large staging written as one pack rather than one file
// each. libgit2 flushes every loose object it writes, with its folder, one
// after the other (git2_init): two waits on the disk per object, some
// 16 s for a first commit of 2,000 notes. Held in memory instead and
// written together, they cost the waits of one pack, its index and its
// folder, all of them made before anything names what the pack holds.
//
// While a pack is open, every object written through the repository's
// handle goes to memory, and every read sees what is in memory and what the
// repository holds. `write` puts them into the repository, durable, and
// gives the handle its own object store back; an open pack that is never
// written (an error on the way) drops its objects, of which nothing on the
// disk names any. Runs on the calling thread; the handle serves no other
// thread meanwhile.
#pragma once

#include <git2.h>

#include <cstdint>
#include <memory>

#include "sync/git/git2_handles.h"
#include "utils/result.h"

namespace penlore {

class ObjectPack {
 public:
  ObjectPack() = default;
  ObjectPack(const ObjectPack&) = delete;
  ObjectPack& operator=(const ObjectPack&) = delete;
  ~ObjectPack();

  // What waits in memory at most before it is written: bytes of the files
  // staged (their objects hold about as much).
  static constexpr uint64_t kWaitingBound = 64ull << 20;

  // From here on, the objects `repo` writes wait in memory, until
  // `waiting_bound` bytes wait.
  Status open(git_repository* repo, uint64_t waiting_bound = kWaitingBound);
  bool is_open() const { return repo_ != nullptr; }

  // Tells the pack of `bytes` more that went into it; past a bound, what
  // waits is written into the repository at once (see `write_waiting`), so
  // that an import of large files never holds them all in memory.
  Status took(uint64_t bytes);

  // Writes what waits into the repository as one pack, durable with its
  // index and folder, and closes: the handle writes as before.
  Status write();

 private:
  // Writes what waits as one pack; the pack stays open.
  Status write_waiting();
  void close();

  struct Waiting;  // the objects written since the last pack, in memory

  git_repository* repo_ = nullptr;
  GitOdbPtr own_;  // the repository's own store, given back at the end
  Waiting* waiting_objects_ = nullptr;  // owned by the store the handle writes to meanwhile
  uint64_t waiting_ = 0;
  uint64_t bound_ = kWaitingBound;
};

}  // namespace penlore
