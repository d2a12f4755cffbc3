/*
 * Gives a test its own directory and small helpers that build paths, create files and folders
 * below it, and read files back.
 */
#include "kv/testing/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kv/host_settings.h"

namespace kv::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and the result
  // is the final path. The temporary directory's text must already end in a separator.
  std::string pattern = get_temp_directory() + "kvtest-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are collected here and dropped, so that cleanup does not throw out of the destructor.
  std::error_code ignored;
  // A test may have taken away the owner's rights on the top folder; without them its entries
  // could not be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view relative) const { return path_ + "/" + std::string(relative); }

std::string TempDir::write_file(std::string_view relative, std::string_view content) const {
  std::filesystem::path full = file(relative);
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

std::string TempDir::make_dir(std::string_view relative) const {
  std::filesystem::path full = file(relative);
  std::filesystem::create_directories(full);
  return full.string();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kv::testing
