// Diagnostic text files of the debug-information units (the database dumps,
// the load logs), written where nobody else can plant a file or a link.
//
// They go into the support folder when it belongs to this user and neither
// group nor others may write to it; otherwise into this user's private
// folder "<temp>/kvdebug-<uid>" (made with mode 0700, used only when it is a
// real folder of this user's that nobody else may enter), which the status
// output names when it is first used. A file of the given name is replaced
// only when it is a regular file, and never through a link: anything else is
// left alone, with an error line on the status output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::dbinfo {

class DiagnosticFile {
 public:
  // The file `name` (no folder part) created or emptied in the diagnostic
  // folder; none when it is refused (said on the status output). Throws
  // std::system_error when the system fails to make the folder or the file.
  static std::optional<DiagnosticFile> create(std::string_view name);

  DiagnosticFile(DiagnosticFile&& other) noexcept;
  DiagnosticFile& operator=(DiagnosticFile&&) = delete;
  ~DiagnosticFile();

  const std::string& path() const { return path_; }
  // The text and a line end. Throws std::system_error when writing fails.
  void write_line(std::string_view text);
  // Writes what is buffered (a file kept open across loads, the load log);
  // throws std::system_error on failure.
  void flush();
  // Writes what is buffered and closes; throws std::system_error on failure.
  void close();

 private:
  DiagnosticFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
  std::string buffer_;
};

}  // namespace kv::dbinfo
