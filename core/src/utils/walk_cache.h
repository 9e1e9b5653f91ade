// A walk of a folder tree (utils/folder_walk.h) kept in memory between walks.
//
// Each folder's listing is kept as the file system gave it, in its order,
// and is listed again only once it may have changed: a walk from the cache
// shows the entries, kinds and order that walk_folder would show now.
//
// Who tells that a listing changed depends on the folder:
// - a folder the owner follows (a file watcher with a watch on it) is listed
//   again once the owner reports a change of its entries (`entry_changed`)
//   or of the folder itself (`folder_changed`);
// - a folder the owner does not follow (one whose name `unfollowed` accepts,
//   and everything below it) is checked at every walk by its own metadata:
//   kept while its device, inode, modification and change times are those
//   noted before it was listed, and the listing began well after its last
//   modification (a change within the same tick of a coarse clock would
//   leave the time as it was).
// A folder is listed at the first walk that goes into it.
//
// Threading: every member may be called from any thread; a walk holds the
// cache for its length, so the visitor must not call into the cache.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/folder_walk.h"

namespace penlore {

class WalkCache {
  struct Node;

 public:
  // `root`: the walked folder. `unfollowed`: whether a folder of that name
  // (and everything below it) is one the owner does not follow.
  WalkCache(std::string root, std::function<bool(std::string_view name)> unfollowed);
  ~WalkCache();
  WalkCache(const WalkCache&) = delete;
  WalkCache& operator=(const WalkCache&) = delete;

  const std::string& root() const { return root_; }

  // What a whole walk went through: enough to tell later, without walking,
  // whether the same visitor would be shown the same entries again.
  class Mark {
    friend class WalkCache;
    // Moves on with every listing made or dropped: while it stands still,
    // every folder noted below is still in the tree.
    uint64_t generation_ = UINT64_MAX;
    // The folders the owner does not follow that the walk went into, each
    // checked by its metadata as a walk would.
    std::vector<std::pair<std::string, const Node*>> unfollowed_;
  };

  // walk_folder(root, visit), from the listings kept where they still hold.
  // With `mark`, a walk the visitor did not stop fills it.
  bool walk(const FolderVisitor& visit, Mark* mark = nullptr);
  // The same walk, telling `listing` of each folder before its entries: its
  // path (no '/' at the end) and the serial of its listing, which stays the
  // same while the listing does and is never given to another. A caller
  // that keeps what it made of a folder's entries can take it again while
  // the serial is the one it was made from.
  using ListingVisitor = std::function<void(std::string_view folder, uint64_t serial)>;
  bool walk(const FolderVisitor& visit, Mark* mark, const ListingVisitor& listing);
  // The same walk for a caller that keeps what it made of each listing:
  // `known(folder, serial)` answers whether it does, and a listing it knows
  // is not shown entry by entry, only its folders are (for the walk to go
  // into them). A walk then costs the folders and the listings not known.
  using KnownListing = std::function<bool(std::string_view folder, uint64_t serial)>;
  bool walk_unknown(const FolderVisitor& visit, Mark* mark, const KnownListing& known);
  // Whether a walk whose visitor answers as the one that filled `mark` did
  // would list nothing and show the entries it showed.
  bool unchanged_since(const Mark& mark);

  // The entry `name` of the followed folder `folder` (a full path) was
  // made, removed, renamed or had its metadata changed. What was kept below
  // a folder of that name goes too.
  void entry_changed(std::string_view folder, std::string_view name);
  // The followed folder `folder` itself changed (its permissions, say): it
  // and everything below it are listed anew.
  void folder_changed(std::string_view folder);
  // Everything is listed anew.
  void clear();

 private:
  Node* find(std::string_view folder);
  bool walk_node(Node& node, std::string& path, const FolderVisitor& visit, Mark* mark,
                 const KnownListing* known);
  void list(Node& node, const std::string& path);
  static bool still_valid(const Node& node, const std::string& path);

  std::mutex mutex_;
  std::string root_;
  std::function<bool(std::string_view)> unfollowed_;
  std::unique_ptr<Node> top_;
  uint64_t generation_ = 0;
};

}  // namespace penlore
