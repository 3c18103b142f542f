// The walk of dolvenix-directory, on every host: which names of a folder
// are looked at, which links are followed, and which folders are walked at
// all. The host gives the folder's names and kinds and a file's stamp
// (directory_walk-posix.cc, directory_walk-win32.cc); the rules are here.

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "directory_walk.h"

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
// pattern takes it or where it is a link.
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
    visit(result_.root == "/" ? "/" : result_.root + "/", components);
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

  void visit(const std::string& folder, std::vector<std::string>& components) {
    if (!walked_.insert(folder_identity(folder)).second) return;
    std::vector<Child> children = list_folder(folder);
    // A build tree below the directory (its top always holds the cache) is
    // never part of the set: the files of the build's own outputs would
    // change at every build.
    if (!components.empty() &&
        std::any_of(children.begin(), children.end(), [](const Child& c) { return c.name == "CMakeCache.txt"; }))
      return;
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
    for (const Child& child : children) {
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
};

}  // namespace

WalkResult walk(const Options& options, const fs::path& root) { return Walk(options, root).run(); }
