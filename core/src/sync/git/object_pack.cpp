#include "sync/git/object_pack.h"

#include <git2/sys/mempack.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <string>

namespace penlore {
namespace {

// What waits in memory before it is written: the bytes of the files staged
// (their objects hold about as much).
constexpr uint64_t kWaitingBound = 64ull << 20;

// The number of objects a pack's header gives (big-endian, after "PACK"
// and the version).
uint32_t objects_in(const git_buf& pack) {
  if (pack.size < 12) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(pack.ptr);
  return (uint32_t{bytes[8]} << 24) | (uint32_t{bytes[9]} << 16) | (uint32_t{bytes[10]} << 8) |
         uint32_t{bytes[11]};
}

}  // namespace

ObjectPack::~ObjectPack() { close(); }

Status ObjectPack::open(git_repository* repo) {
  close();
  git_odb* raw_own = nullptr;
  if (int rc = git_repository_odb(&raw_own, repo); rc < 0) return git2_error(rc);
  GitOdbPtr own(raw_own);
  git_odb* raw_staged = nullptr;
  if (int rc = git_odb_new(&raw_staged); rc < 0) return git2_error(rc);
  GitOdbPtr staged(raw_staged);
  git_odb_backend* memory = nullptr;
  if (int rc = git_mempack_new(&memory); rc < 0) return git2_error(rc);
  // Writes go to the only store that takes them, memory; the repository's
  // own objects are read as an alternate's, which is never written to.
  if (int rc = git_odb_add_backend(staged.get(), memory, 2); rc < 0) {
    memory->free(memory);
    return git2_error(rc);
  }
  const std::string objects = std::string(git_repository_path(repo)) + "objects";
  if (int rc = git_odb_add_disk_alternate(staged.get(), objects.c_str()); rc < 0) {
    return git2_error(rc);
  }
  if (int rc = git_repository_set_odb(repo, staged.get()); rc < 0) return git2_error(rc);
  repo_ = repo;
  own_ = std::move(own);
  memory_ = memory;
  waiting_ = 0;
  return ok_status();
}

Status ObjectPack::took(uint64_t bytes) {
  waiting_ += bytes;
  if (waiting_ < kWaitingBound) return ok_status();
  return write_waiting();
}

Status ObjectPack::write_waiting() {
  git_buf pack = GIT_BUF_INIT;
  struct Disposed {
    git_buf& buf;
    ~Disposed() { git_buf_dispose(&buf); }
  } disposed{pack};
  if (int rc = git_mempack_dump(&pack, repo_, memory_); rc < 0) return git2_error(rc);
  if (objects_in(pack) > 0) {
    // libgit2's indexer flushes the pack, then its index, then their
    // folder (git2_init), before it returns.
    git_odb_writepack* writer = nullptr;
    if (int rc = git_odb_write_pack(&writer, own_.get(), nullptr, nullptr); rc < 0) {
      return git2_error(rc);
    }
    struct Freed {
      git_odb_writepack* writer;
      ~Freed() { writer->free(writer); }
    } freed{writer};
    git_indexer_progress progress{};
    if (int rc = writer->append(writer, pack.ptr, pack.size, &progress); rc < 0) {
      return git2_error(rc);
    }
    if (int rc = writer->commit(writer, &progress); rc < 0) return git2_error(rc);
  }
  // Read from the pack from here on, through the alternate.
  if (int rc = git_mempack_reset(memory_); rc < 0) return git2_error(rc);
  waiting_ = 0;
  return ok_status();
}

Status ObjectPack::write() {
  Status written = write_waiting();
  close();
  return written;
}

void ObjectPack::close() {
  if (!repo_) return;
  (void)git_repository_set_odb(repo_, own_.get());
  own_.reset();
  memory_ = nullptr;
  repo_ = nullptr;
}

}  // namespace penlore
