/*
 * Walks a folder tree from listings kept in a tree of nodes, reading a folder from disk again only
 * when its kept listing may be out of date. The walks funnel into walk_unknown, which takes the
 * lock and starts walk_node; that renews a node's listing if needed, shows its entries and goes
 * into the folders the visitor accepts. Change reports find a node by path and unset its listing,
 * so the next walk reads it again. Making or dropping a listing advances one generation counter,
 * used both as a listing's serial and to tell whether a Mark still holds.
 */
#include "utils/walk_cache.h"

#include <optional>
#include <utility>

#include "utils/path_stamp.h"

namespace penlore {

struct WalkCache::Node {
  struct Item {
    std::string name;
    EntryKind kind;
    // A folder's own listing, once a walk went into it.
    std::unique_ptr<Node> child;
  };

  explicit Node(bool followed_by_owner) : followed(followed_by_owner) {}

  bool followed;
  bool listed = false;
  // The listing's serial: the cache's generation when it was made.
  uint64_t serial = 0;
  // Unfollowed folders: the metadata noted before the listing, and when the
  // listing began.
  std::optional<PathStamp> stamp;
  int64_t listed_at_ns = 0;
  std::vector<Item> items;
};

WalkCache::WalkCache(std::string root, std::function<bool(std::string_view name)> unfollowed)
    : root_(std::move(root)), unfollowed_(std::move(unfollowed)), top_(std::make_unique<Node>(true)) {}

WalkCache::~WalkCache() = default;

bool WalkCache::walk(const FolderVisitor& visit, Mark* mark) {
  return walk(visit, mark, nullptr);
}

bool WalkCache::walk(const FolderVisitor& visit, Mark* mark, const ListingVisitor& listing) {
  if (!listing) return walk_unknown(visit, mark, nullptr);
  return walk_unknown(visit, mark, [&](std::string_view folder, uint64_t serial) {
    listing(folder, serial);
    return false;
  });
}

bool WalkCache::walk_unknown(const FolderVisitor& visit, Mark* mark, const KnownListing& known) {
  const std::lock_guard lock(mutex_);
  std::string path = root_;
  if (mark) mark->unfollowed_.clear();
  const bool whole = walk_node(*top_, path, visit, mark, known ? &known : nullptr);
  // Read after the walk, since listings made on the way advance the counter. A stopped walk leaves
  // UINT64_MAX, which a counter starting at 0 does not reach, so unchanged_since answers false.
  if (mark) mark->generation_ = whole ? generation_ : UINT64_MAX;
  return whole;
}

bool WalkCache::unchanged_since(const Mark& mark) {
  const std::lock_guard lock(mutex_);
  // Must come first: the noted node pointers are known to be alive only while the generation
  // stands still, because replacing or dropping nodes advances it.
  if (mark.generation_ != generation_) return false;
  for (const auto& [path, node] : mark.unfollowed_) {
    if (!still_valid(*node, path)) return false;
  }
  return true;
}

bool WalkCache::still_valid(const Node& node, const std::string& path) {
  if (!node.stamp || !listing_settled(*node.stamp, node.listed_at_ns)) return false;
  return path_stamp(path) == node.stamp;
}

void WalkCache::list(Node& node, const std::string& path) {
  ++generation_;
  if (!node.followed) {
    // Time first, then stamp, then listing: a change made while the entries are read leaves a
    // stamp older than the folder's own, and the next still_valid fails.
    node.listed_at_ns = realtime_ns();
    node.stamp = path_stamp(path);
  }
  std::vector<Node::Item> items;
  for (ListedEntry& entry : list_folder_entries(path)) {
    items.push_back(Node::Item{std::move(entry.name), entry.kind, nullptr});
  }
  // What was kept below a folder that is still there stays: its own
  // listing is the owner's to report.
  for (auto& old : node.items) {
    if (!old.child || old.kind != EntryKind::folder) continue;
    for (auto& item : items) {
      if (item.kind == EntryKind::folder && item.name == old.name) {
        item.child = std::move(old.child);
        break;
      }
    }
  }
  node.items = std::move(items);
  node.listed = true;
  node.serial = generation_;
}

bool WalkCache::walk_node(Node& node, std::string& path, const FolderVisitor& visit, Mark* mark,
                          const KnownListing* known) {
  if (!node.listed || (!node.followed && !still_valid(node, path))) list(node, path);
  if (mark && !node.followed) mark->unfollowed_.emplace_back(path, &node);
  bool folders_only = false;
  if (known) {
    std::string_view folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    folders_only = (*known)(folder, node.serial);
  }
  // One buffer serves the whole recursion. With path "/n", base is 3; after a walk below "/n/a"
  // the resize cuts it back to "/n/" before the next name is appended.
  if (path.empty() || path.back() != '/') path.push_back('/');
  const size_t base = path.size();
  for (auto& item : node.items) {
    if (folders_only && item.kind != EntryKind::folder) continue;
    path.resize(base);
    path.append(item.name);
    const WalkStep step = visit(FolderEntry{path, item.kind});
    if (step == WalkStep::stop) return false;
    if (item.kind != EntryKind::folder || step != WalkStep::go_on) continue;
    // Unfollowed passes down: once node.followed is false, each child is unfollowed too, whatever
    // its name. The new node is unlisted, so walk_node lists it at once.
    if (!item.child) item.child = std::make_unique<Node>(node.followed && !unfollowed_(item.name));
    if (!walk_node(*item.child, path, visit, mark, known)) return false;
  }
  return true;
}

WalkCache::Node* WalkCache::find(std::string_view folder) {
  std::string_view root = root_;
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (!folder.starts_with(root)) return nullptr;
  std::string_view rest = folder.substr(root.size());
  // The prefix must end at a component border: with root "/n", "/n2" leaves "2" and is refused,
  // while "/n/a" leaves "/a".
  if (!rest.empty() && rest.front() != '/') return nullptr;
  Node* node = top_.get();
  while (node) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return node;
    const size_t end = rest.find('/');
    const std::string_view name = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    Node* next = nullptr;
    for (auto& item : node->items) {
      if (item.kind == EntryKind::folder && item.name == name) {
        next = item.child.get();
        break;
      }
    }
    node = next;
  }
  return nullptr;
}

void WalkCache::entry_changed(std::string_view folder, std::string_view name) {
  const std::lock_guard lock(mutex_);
  Node* node = find(folder);
  if (!node) return;
  ++generation_;
  // The items stay until the next listing, so that list can hand the other folders' kept children
  // over to the new one.
  node->listed = false;
  // Whatever was kept under the name: a folder made, removed or moved there
  // holds other entries now.
  for (auto& item : node->items) {
    if (item.name == name) item.child.reset();
  }
}

void WalkCache::folder_changed(std::string_view folder) {
  const std::lock_guard lock(mutex_);
  if (Node* node = find(folder)) {
    ++generation_;
    node->listed = false;
    node->items.clear();
  }
}

void WalkCache::clear() {
  const std::lock_guard lock(mutex_);
  // Marks may hold pointers into the old tree; advancing the generation makes unchanged_since
  // reject them before it follows one.
  ++generation_;
  top_ = std::make_unique<Node>(true);
}

}  // namespace penlore
