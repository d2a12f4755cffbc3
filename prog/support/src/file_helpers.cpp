// Deleting by pattern, names safe for files, and the library-file copy.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "kv/kstring.h"
#include "kv/prog/support/file_helpers.h"
#include "kv/trace_log.h"

namespace kv::prog {

// A folder that cannot be opened ends the call silently.
void delete_matching_files(std::string_view pattern, std::string_view folder) {
  const std::string base = add_path_delimiter(folder).str();
  const std::string wanted(pattern);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), &::closedir);
  if (!dir) return;
  // Names first: deleting while the folder is read could skip entries.
  std::vector<std::string> matches;
  // Without flags, fnmatch heeds case, lets "*" match names with a leading dot, and also takes
  // bracket sets such as "[ab]".
  while (const dirent* entry = ::readdir(dir.get()))
    if (::fnmatch(wanted.c_str(), entry->d_name, 0) == 0) matches.emplace_back(entry->d_name);
  for (const std::string& name : matches) {
    const std::string path = base + name;
    struct stat info {};
    // lstat looks at a link itself, so a link to a folder is removed as a link and its target
    // stays.
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    if (::unlink(path.c_str()) != 0) debug_log("delete_matching_files: " + path + " not deleted");
  }
}

std::string make_file_name_safe(std::string_view text) {
  std::string safe(text);
  // Each character is replaced singly, so the length stays the same: "a: b" becomes "a--b".
  for (char& c : safe)
    if (std::string_view(" *&\\/:|<>\"").find(c) != std::string_view::npos) c = '-';
  return safe;
}

bool copy_library_file() { return false; }

}  // namespace kv::prog
