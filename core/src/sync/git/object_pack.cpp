#include "sync/git/object_pack.h"

#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace penlore {

// A store of objects in memory, behind libgit2's interface of a store: it
// takes every object written and reads them back. Unlike libgit2's own
// store in memory, whose pack holds only what a commit reaches (all of it,
// also what the repository holds already), its pack holds exactly the
// objects written into it.
struct ObjectPack::Waiting {
  git_odb_backend parent;  // first: libgit2 hands back a pointer to it
  struct Object {
    git_object_t type;
    std::string bytes;
  };
  struct OidHash {
    size_t operator()(const git_oid& id) const {
      size_t hash;
      std::memcpy(&hash, id.id, sizeof hash);
      return hash;
    }
  };
  struct OidEqual {
    bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b); }
  };
  std::unordered_map<git_oid, Object, OidHash, OidEqual> objects;
  std::vector<git_oid> order;  // as written, for the pack

  static Waiting* of(git_odb_backend* backend) { return reinterpret_cast<Waiting*>(backend); }

  static int read(void** data, size_t* size, git_object_t* type, git_odb_backend* backend,
                  const git_oid* id) {
    auto found = of(backend)->objects.find(*id);
    if (found == of(backend)->objects.end()) return GIT_ENOTFOUND;
    void* copy = git_odb_backend_data_alloc(backend, found->second.bytes.size());
    if (!copy) return -1;
    std::memcpy(copy, found->second.bytes.data(), found->second.bytes.size());
    *data = copy;
    *size = found->second.bytes.size();
    *type = found->second.type;
    return 0;
  }

  static int read_header(size_t* size, git_object_t* type, git_odb_backend* backend,
                         const git_oid* id) {
    auto found = of(backend)->objects.find(*id);
    if (found == of(backend)->objects.end()) return GIT_ENOTFOUND;
    *size = found->second.bytes.size();
    *type = found->second.type;
    return 0;
  }

  static int write(git_odb_backend* backend, const git_oid* id, const void* data, size_t size,
                   git_object_t type) {
    Waiting* self = of(backend);
    auto [at, added] = self->objects.try_emplace(*id);
    if (!added) return 0;
    at->second.type = type;
    at->second.bytes.assign(static_cast<const char*>(data), size);
    self->order.push_back(*id);
    return 0;
  }

  static int exists(git_odb_backend* backend, const git_oid* id) {
    return of(backend)->objects.contains(*id) ? 1 : 0;
  }

  static void free(git_odb_backend* backend) { delete of(backend); }

  static Waiting* make() {
    auto* made = new Waiting();
    git_odb_init_backend(&made->parent, GIT_ODB_BACKEND_VERSION);
    made->parent.read = &Waiting::read;
    made->parent.read_header = &Waiting::read_header;
    made->parent.write = &Waiting::write;
    made->parent.exists = &Waiting::exists;
    made->parent.free = &Waiting::free;
    return made;
  }
};

ObjectPack::~ObjectPack() { close(); }

Status ObjectPack::open(git_repository* repo, uint64_t waiting_bound) {
  close();
  git_odb* raw_own = nullptr;
  if (int rc = git_repository_odb(&raw_own, repo); rc < 0) return git2_error(rc);
  GitOdbPtr own(raw_own);
  git_odb* raw_staged = nullptr;
  if (int rc = git_odb_new(&raw_staged); rc < 0) return git2_error(rc);
  GitOdbPtr staged(raw_staged);
  Waiting* waiting = Waiting::make();
  // Writes go to the only store that takes them, memory; the repository's
  // own objects are read as an alternate's, which is never written to (and
  // an object it holds already is not written again).
  if (int rc = git_odb_add_backend(staged.get(), &waiting->parent, 2); rc < 0) {
    Waiting::free(&waiting->parent);
    return git2_error(rc);
  }
  const std::string objects = std::string(git_repository_path(repo)) + "objects";
  if (int rc = git_odb_add_disk_alternate(staged.get(), objects.c_str()); rc < 0) {
    return git2_error(rc);
  }
  if (int rc = git_repository_set_odb(repo, staged.get()); rc < 0) return git2_error(rc);
  repo_ = repo;
  own_ = std::move(own);
  waiting_objects_ = waiting;
  waiting_ = 0;
  bound_ = waiting_bound;
  return ok_status();
}

Status ObjectPack::took(uint64_t bytes) {
  waiting_ += bytes;
  if (waiting_ < bound_) return ok_status();
  return write_waiting();
}

Status ObjectPack::write_waiting() {
  if (!waiting_objects_->order.empty()) {
    git_packbuilder* raw = nullptr;
    if (int rc = git_packbuilder_new(&raw, repo_); rc < 0) return git2_error(rc);
    std::unique_ptr<git_packbuilder, void (*)(git_packbuilder*)> builder(raw,
                                                                         &git_packbuilder_free);
    for (const git_oid& id : waiting_objects_->order) {
      if (int rc = git_packbuilder_insert(builder.get(), &id, nullptr); rc < 0) {
        return git2_error(rc);
      }
    }
    // Made whole in memory and handed to the indexer at once: the
    // packbuilder's own write hands it each object alone, and the indexer
    // maps the growing file again for each (10,000 maps for 10,000 notes).
    git_buf pack = GIT_BUF_INIT;
    struct Disposed {
      git_buf& buf;
      ~Disposed() { git_buf_dispose(&buf); }
    } disposed{pack};
    if (int rc = git_packbuilder_write_buf(&pack, builder.get()); rc < 0) return git2_error(rc);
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
  waiting_objects_->objects.clear();
  waiting_objects_->order.clear();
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
  waiting_objects_ = nullptr;
  repo_ = nullptr;
}

}  // namespace penlore
