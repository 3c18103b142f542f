// The walk of dolvenix-directory, on every host: which names of a folder
// are looked at, which links are followed, and which folders are walked at
// all. The host gives the folder's names and kinds and a file's stamp
// (directory_walk-posix.cc, directory_walk-win32.cc); the rules are here.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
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
// pattern takes it or where it is a link. The stamps of the files taken,
// one call each and most of the walk's time, are asked for once the folders
// are read, a folder's files at a time over the machine's cores; a walk
// that stops first takes its files' stamps in turn, so that what fails
// first in the walk's order is what the run says.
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
    stamp_files();
    return std::move(result_);
  }

 private:
  // The end of the run, once the stamps asked for so far are taken: one
  // that cannot be comes first in the walk's order.
  [[noreturn]] void stop(const std::string& message) {
    stamp_files();
    fail(message);
  }

  // The files still to stamp: a job of run_parallel is up to 256 files of
  // one folder, so that a folder of many files is spread too.
  struct Job {
    const std::string* folder;
    std::size_t first, count;
  };

  static void stamp_job(std::size_t index, void* context) {
    auto& walk = *static_cast<Walk*>(context);
    const Job& job = walk.jobs_[index];
    stamps_in(*job.folder, std::span<Stamped>(walk.asked_).subspan(job.first, job.count));
  }

  void stamp_files() {
    std::vector<std::vector<std::size_t>> of_folder(folders_.size());
    for (std::size_t i = stamped_; i < result_.entries.size(); ++i) of_folder[folder_of_[i]].push_back(i);
    asked_.clear();
    jobs_.clear();
    std::vector<std::size_t> entry_of;
    for (std::size_t f = 0; f < folders_.size(); ++f) {
      for (std::size_t at = 0; at < of_folder[f].size(); at += 256) {
        std::size_t count = std::min<std::size_t>(256, of_folder[f].size() - at);
        jobs_.push_back({&folders_[f], asked_.size(), count});
        for (std::size_t k = at; k < at + count; ++k) {
          Entry& entry = result_.entries[of_folder[f][k]];
          asked_.push_back({entry.path.c_str() + folders_[f].size(), &entry.stamp, &entry.size, {}});
          entry_of.push_back(of_folder[f][k]);
        }
      }
    }
    stamped_ = result_.entries.size();
    run_parallel(jobs_.size(), stamp_job, this);
    std::size_t failed = SIZE_MAX;
    for (std::size_t k = 0; k < asked_.size(); ++k)
      if (!asked_[k].why.empty() && (failed == SIZE_MAX || entry_of[k] < entry_of[failed])) failed = k;
    if (failed != SIZE_MAX)
      fail("cannot read " + shown(result_.entries[entry_of[failed]].path) + ": " + asked_[failed].why);
  }

  void check_link(const std::string& link) {
    if (follows_outside_links(options_)) return;
    std::string real, why;
    if (!real_path(link, real, why)) stop("cannot follow the symbolic link " + shown(link) + ": " + why);
    if (!inside(real, result_.real_root))
      stop("the symbolic link " + shown(link) + " leads to " + shown(real) + ", outside " + shown(result_.root) +
           ": remove it, EXCLUDE it, or give FOLLOW_OUTSIDE_LINKS to embed what it leads to");
  }

  void visit(const std::string& folder, std::vector<std::string>& components) {
    std::string identity, why;
    if (!folder_identity(folder, identity, why)) stop("cannot read the folder " + shown(folder) + ": " + why);
    if (!walked_.insert(std::move(identity)).second) return;
    std::vector<Child> children;
    if (!list_folder(folder, children, why)) stop(why);
    // A build tree below the directory (its top always holds the cache) is
    // never part of the set: the files of the build's own outputs would
    // change at every build.
    if (!components.empty() &&
        std::any_of(children.begin(), children.end(), [](const Child& c) { return c.name == "CMakeCache.txt"; }))
      return;
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
    std::size_t number = folders_.size();
    folders_.push_back(folder);
    for (const Child& child : children) {
      components.push_back(child.name);
      look_at(folder + child.name, child.kind, components, number);
      components.pop_back();
    }
  }

  void look_at(const std::string& path, Kind kind, std::vector<std::string>& components, std::size_t folder) {
    bool link = kind == Kind::link;
    if (link && !kind_through_link(path, kind)) {
      if (taken(options_, components)) stop("the symbolic link " + shown(path) + " leads to no file");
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
      stop(shown(path) + " is " + kind_name(kind) +
           ": only regular files, and links to them, are files of a set; EXCLUDE it to leave it out");
    if (link) check_link(path);
    Entry entry;
    entry.key = key_of(options_, components);
    entry.path = path;
    result_.entries.push_back(std::move(entry));
    folder_of_.push_back(folder);
  }

  const Options& options_;
  WalkResult result_;
  std::set<std::string> walked_;
  // The links to folders still to walk, by their paths.
  std::map<std::string, std::vector<std::string>> links_;
  // The folders walked, in turn (each path ending in /), the folder of each
  // entry, and how many entries have their stamps.
  std::vector<std::string> folders_;
  std::vector<std::size_t> folder_of_;
  std::size_t stamped_ = 0;
  std::vector<Stamped> asked_;
  std::vector<Job> jobs_;
};

}  // namespace

WalkResult walk(const Options& options, const fs::path& root) { return Walk(options, root).run(); }
