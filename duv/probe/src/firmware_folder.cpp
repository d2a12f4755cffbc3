// The folders and files that probe images may be taken from.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kv/probe/probe_contact.h"

namespace kv::probe {
namespace {

bool owned_and_closed(const struct stat& st) {
  const bool owner_ok = st.st_uid == 0 || st.st_uid == geteuid();
  return owner_ok && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string parent_of(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const auto slash = folder.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

}  // namespace

bool firmware_folder_is_trusted(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || folder.front() != '/' || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (!owned_and_closed(st)) return false;
  // Whoever may rename entries of the parent may swap the folder itself;
  // a sticky parent (the temporary folder) only lets owners do that.
  struct stat parent {};
  if (stat(parent_of(folder).c_str(), &parent) != 0) return false;
  return owned_and_closed(parent) || (parent.st_mode & S_ISVTX) != 0;
}

bool firmware_file_is_trusted(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && owned_and_closed(st);
}

}  // namespace kv::probe
