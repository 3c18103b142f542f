// The walk of dolvenix-directory, on every host: which names of a folder
// are looked at, which links are followed, and which folders are walked at
// all. The host gives the folder's names and kinds and a file's stamp
// (directory_walk-posix.cc, directory_walk-win32.cc); the rules are here.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "directory_walk.h"
#include "set_serve.h"

namespace fs = std::filesystem;

bool inside(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (path[root.size()] == '/' || root.back() == '/'));
}

namespace {

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::fifo: return "a FIFO";
    case Kind::socket: return "a socket";
    case Kind::character_device: return "a character device";
    case Kind::block_device: return "a block device";
    default: return "not a regular file";
  }
}

std::string joined(const std::vector<std::string>& components) {
  std::string path;
  for (const auto& component : components) path += (path.empty() ? "" : "/") + component;
  return path;
}

// The walk runs at every build, and most of its cost is the system's calls:
// a folder is read once, and a name is looked at more closely only where a
// pattern takes it or where it is a link. The folders, and the stamps of
// their files, one call each and most of the walk's time, are read ahead
// over the machine's cores (see read_ahead); the walk's rules and its
// order stay the walk's, in turn.
//
// Each folder is walked once, whatever number of paths lead to it: the real
// tree first, then the links to folders in the order of their paths, each
// to a folder not walked yet. So a folder inside the directory is in the set
// under its own path, one that only links reach under the first of them,
// whatever order the system lists names in, and a loop of links ends.
class Walk {
 public:
  Walk(const Options& options, const fs::path& root) : options_(options) {
    std::error_code error;
    result_.root = bytes_of(fs::absolute(root, error).lexically_normal());
    while (result_.root.size() > 1 && result_.root.back() == '/') result_.root.pop_back();
    std::string why;
    if (!real_path(result_.root, result_.real_root, why))
      fail("cannot read the directory " + shown(result_.root) + ": " + why);
  }

  WalkResult run() {
    std::vector<std::string> components;
    std::string top = result_.root == "/" ? "/" : result_.root + "/";
    read_ahead(top);
    std::size_t taken_ahead = 0;
    for (const Listing& listing : listings_) taken_ahead += listing.entries.size();
    result_.entries.reserve(taken_ahead);
    visit(top, components);
    while (!links_.empty()) {
      auto first = links_.begin();
      std::vector<std::string> link = std::move(first->second);
      links_.erase(first);
      std::string path = result_.root + "/" + joined(link);
      check_link(path);
      visit(path + "/", link);
    }
    return std::move(result_);
  }

 private:
  void check_link(const std::string& link) const {
    if (follows_outside_links(options_)) return;
    std::string real, why;
    if (!real_path(link, real, why)) fail("cannot follow the symbolic link " + shown(link) + ": " + why);
    if (!inside(real, result_.real_root))
      fail("the symbolic link " + shown(link) + " leads to " + shown(real) + ", outside " + shown(result_.root) +
           ": remove it, EXCLUDE it, or give FOLLOW_OUTSIDE_LINKS to embed what it leads to");
  }

  // The folders of the real tree that the walk will enter, read ahead a
  // depth at a time over the machine's cores, each with its identity, its
  // names sorted, and its regular files that the patterns take made entries
  // and stamped (the threads ask directory.cc's pure rules, and change
  // nothing of the walk's): the walk then takes them as it goes, and stops
  // on what could not be read where it reaches it, as if it had read it
  // itself. A folder read ahead that the walk leaves (a second path to one
  // folder) costs its read only.
  struct Listing {
    std::string folder;
    std::vector<std::string> components;
    std::string identity, why;  // why: the identity's failure
    bool listed = false;
    std::string message;        // the listing's failure
    std::vector<Child> children;
    // For each child: the entry of a regular file taken (its number in
    // `entries`, or none), and the stamp's failure.
    std::vector<std::size_t> entry_of;
    std::vector<Entry> entries;
    std::vector<Stamped> stamps;
  };
  static constexpr std::size_t none = SIZE_MAX;

  void read(Listing& listing) const {
    if (!folder_identity(listing.folder, listing.identity, listing.why)) return;
    listing.listed = list_folder(listing.folder, listing.children, listing.message);
    if (!listing.listed) return;
    std::sort(listing.children.begin(), listing.children.end(),
              [](const Child& a, const Child& b) { return a.name < b.name; });
    listing.entry_of.assign(listing.children.size(), none);
    if (build_tree(listing)) return;
    std::vector<std::string> components = listing.components;
    for (std::size_t c = 0; c < listing.children.size(); ++c) {
      const Child& child = listing.children[c];
      if (child.kind != Kind::file) continue;
      components.push_back(child.name);
      if (taken(options_, components)) {
        listing.entry_of[c] = listing.entries.size();
        listing.entries.push_back({key_of(options_, components), listing.folder + child.name, 0, {}, {}});
      }
      components.pop_back();
    }
    for (Entry& entry : listing.entries)
      listing.stamps.push_back({entry.path.c_str() + listing.folder.size(), &entry.stamp, &entry.size, {}});
    stamps_in(listing.folder, listing.stamps);
  }

  // A build tree below the directory (its top always holds the cache) is
  // never part of the set: the files of the build's own outputs would
  // change at every build.
  static bool build_tree(const Listing& listing) {
    return !listing.components.empty() &&
           std::any_of(listing.children.begin(), listing.children.end(),
                       [](const Child& c) { return c.name == "CMakeCache.txt"; });
  }

  static void listing_job(std::size_t index, void* context) {
    auto& walk = *static_cast<Walk*>(context);
    walk.read(walk.listings_[walk.wave_[index]]);
  }

  void read_ahead(const std::string& top) {
    listings_.emplace_back().folder = top;
    wave_ = {0};
    while (!wave_.empty()) {
      run_parallel(wave_.size(), listing_job, this);
      std::vector<std::size_t> next;
      std::vector<Listing> below;
      for (std::size_t index : wave_) {
        const Listing& listing = listings_[index];
        listing_of_.emplace(listing.folder, index);
        if (!listing.listed || build_tree(listing)) continue;
        std::vector<std::string> components = listing.components;
        for (const Child& child : listing.children) {
          if (child.kind != Kind::folder) continue;
          components.push_back(child.name);
          if (enters(options_, components) && !excluded_whole(options_, components)) {
            next.push_back(listings_.size() + below.size());
            below.emplace_back().folder = listing.folder + child.name + "/";
            below.back().components = components;
          }
          components.pop_back();
        }
      }
      for (Listing& listing : below) listings_.push_back(std::move(listing));
      wave_ = std::move(next);
    }
  }

  void visit(const std::string& folder, std::vector<std::string>& components) {
    // A folder that only links reach is read here.
    Listing own;
    auto ahead = listing_of_.find(folder);
    Listing& listing = ahead != listing_of_.end() ? listings_[ahead->second] : own;
    if (&listing == &own) {
      own.folder = folder;
      own.components = components;
      read(own);
    }
    if (!listing.why.empty()) fail("cannot read the folder " + shown(folder) + ": " + listing.why);
    if (!walked_.insert(std::move(listing.identity)).second) return;
    if (!listing.listed) fail(listing.message);
    if (build_tree(listing)) return;
    for (std::size_t c = 0; c < listing.children.size(); ++c) {
      const Child& child = listing.children[c];
      if (child.kind == Kind::file) {
        // As look_at would take a regular file, its stamp taken already.
        std::size_t at = listing.entry_of[c];
        if (at == none) continue;
        if (!listing.stamps[at].why.empty())
          fail("cannot read " + shown(listing.entries[at].path) + ": " + listing.stamps[at].why);
        result_.entries.push_back(std::move(listing.entries[at]));
        continue;
      }
      components.push_back(child.name);
      look_at(folder + child.name, child.kind, components);
      components.pop_back();
    }
  }

  void look_at(const std::string& path, Kind kind, std::vector<std::string>& components) {
    bool link = kind == Kind::link;
    if (link && !kind_through_link(path, kind)) {
      if (taken(options_, components)) fail("the symbolic link " + shown(path) + " leads to no file");
      return;
    }
    if (kind == Kind::folder) {
      for (auto& pattern : files_matching(options_, components))
        if (std::find(result_.folder_patterns.begin(), result_.folder_patterns.end(), pattern) ==
            result_.folder_patterns.end())
          result_.folder_patterns.push_back(std::move(pattern));
      // EXCLUDE is asked first, so that a folder it takes is never looked
      // at, nor the link to it checked.
      if (!enters(options_, components) || excluded_whole(options_, components)) return;
      if (link) {
        links_.emplace(joined(components), components);
      } else {
        visit(path + "/", components);
      }
      return;
    }
    if (!taken(options_, components)) return;
    if (kind != Kind::file)
      fail(shown(path) + " is " + kind_name(kind) +
           ": only regular files, and links to them, are files of a set; EXCLUDE it to leave it out");
    if (link) check_link(path);
    Entry entry;
    entry.key = key_of(options_, components);
    entry.path = path;
    std::string why;
    if (!stamp_of(entry.path, entry.stamp, entry.size, why)) fail("cannot read " + shown(path) + ": " + why);
    result_.entries.push_back(std::move(entry));
  }

  const Options& options_;
  WalkResult result_;
  std::set<std::string> walked_;
  // The links to folders still to walk, by their paths.
  std::map<std::string, std::vector<std::string>> links_;
  // The folders read ahead, by their paths, and those of the depth read.
  std::vector<Listing> listings_;
  std::unordered_map<std::string, std::size_t> listing_of_;
  std::vector<std::size_t> wave_;
};

}  // namespace

WalkResult walk(const Options& options, const fs::path& root) { return Walk(options, root).run(); }
