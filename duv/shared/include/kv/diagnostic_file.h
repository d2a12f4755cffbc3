// Diagnostic files that a user switches on (load logs, record dumps, traces).
// They are written only into a folder of this user that neither group nor
// others may write, and never through a link: nobody else can plant a link or
// a file of that name there and have the library clobber what it points to.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// `preferred` when it is a directory of this user that neither group nor
// others may write; otherwise this user's private folder in the temporary
// directory ("kv-diagnostics-" and the user id, made with mode 0700 when
// missing, refused when it is anything but a directory of this user closed
// to others). Empty when neither can be had.
std::string diagnostic_folder(std::string_view preferred);

// A text file in a diagnostic folder, created with mode 0600 or emptied.
// Writes are buffered; their errors are ignored, as diagnostics never change
// the outcome of what they describe.
class DiagnosticFile {
 public:
  DiagnosticFile() = default;
  ~DiagnosticFile();
  DiagnosticFile(const DiagnosticFile&) = delete;
  DiagnosticFile& operator=(const DiagnosticFile&) = delete;

  // Refuses a name that is a link or anything but a regular file of this
  // user. An open file is closed first.
  bool open(const std::string& folder, std::string_view name);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  void write(std::string_view text);
  void write_line(std::string_view text);
  // Hands what is buffered to the file.
  void flush();
  void close();

 private:
  int fd_ = -1;
  std::string path_;
  std::string pending_;
};

}  // namespace kv
