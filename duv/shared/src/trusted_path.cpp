/*
 * Checks that folders and files belong to root or the effective user and are closed to writing by
 * others. A folder is first resolved to a path without links, then checked from the root down,
 * because whoever can write to a parent can swap what lies below. A file is checked alone, so its
 * folder needs its own call.
 */
#include "kv/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kv {
namespace {

bool owned_by_root_or_me(const struct stat& info) { return info.st_uid == 0 || info.st_uid == ::geteuid(); }
bool writable_by_others(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Why one folder of the resolved path may not be trusted, or empty.
std::string folder_refusal(const std::string& folder, bool innermost) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  if (!owned_by_root_or_me(info)) return folder + " belongs to another user";
  const bool sticky = (info.st_mode & S_ISVTX) != 0;
  // In a sticky folder such as /tmp, other users cannot rename or remove entries they do not own,
  // so it is accepted as a parent. As the innermost folder it is refused, since anyone could still
  // add files there.
  if (writable_by_others(info) && (innermost || !sticky)) return folder + " is writable by group or others";
  return {};
}

}  // namespace

std::optional<std::string> resolve_trusted_folder(const std::string& folder, std::string& why) {
  char resolved[PATH_MAX];
  if (folder.empty() || ::realpath(folder.c_str(), resolved) == nullptr) {
    // For an empty name realpath is not called and errno means nothing, so ENOENT is supplied.
    why = folder + ": " + std::strerror(folder.empty() ? ENOENT : errno);
    return std::nullopt;
  }
  const std::string path = resolved;
  why = folder_refusal("/", path == "/");
  // For "/opt/ide" this checks "/opt" and then, when no delimiter is left, the whole path as the
  // innermost folder. The root was checked above, and the first refusal ends the loop.
  for (std::size_t end = 0; why.empty() && end != std::string::npos;) {
    end = path.find('/', end + 1);
    if (path.size() > 1) why = folder_refusal(path.substr(0, end), end == std::string::npos);
  }
  if (!why.empty()) return std::nullopt;
  return path;
}

// Uses lstat, so a link is refused as not being a regular file instead of being followed. On
// success why keeps its old text, so go by the return value.
bool trusted_file(const std::string& path, std::string& why) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode))
    why = path + " is not a regular file";
  else if (!owned_by_root_or_me(info))
    why = path + " belongs to another user";
  else if (writable_by_others(info))
    why = path + " is writable by group or others";
  else
    return true;
  return false;
}

}  // namespace kv
