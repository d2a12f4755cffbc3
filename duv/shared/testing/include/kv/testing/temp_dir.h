// A fresh temporary directory, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace kv::testing {

class TempDir {
 public:
  TempDir();  // under $TMPDIR or /tmp, mode 0700
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(std::string_view relative) const;
  // Creates the folders of `relative` (and the file), returns its full path.
  std::string write_file(std::string_view relative, std::string_view content) const;
  std::string make_dir(std::string_view relative) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

}  // namespace kv::testing
