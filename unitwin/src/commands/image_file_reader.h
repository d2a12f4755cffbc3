// Reads an image file for the loaders: only a regular file is opened, so a
// device, a FIFO or a folder is refused at once, before a byte is read or
// a command is sent; lines are kept to a bounded length while they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::unitwin::command_detail {

class ImageFileReader {
 public:
  // Why the file was refused (empty when it is open) is in refusal().
  explicit ImageFileReader(std::string_view path);
  ~ImageFileReader();
  ImageFileReader(const ImageFileReader&) = delete;
  ImageFileReader& operator=(const ImageFileReader&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& refusal() const { return refusal_; }
  bool read_failed() const { return read_failed_; }

  // At most `limit` bytes of the file from its start; nothing when it holds
  // more, so a caller can refuse it before acting on any of it.
  std::optional<std::vector<std::uint8_t>> read_all(std::size_t limit);
  // The next line without its line end, cut at `limit` characters; the rest
  // of a longer line is read past without being kept. False at the end.
  bool read_line(std::string& line, std::size_t limit);

 private:
  bool fill();

  int fd_ = -1;
  std::string refusal_;
  bool read_failed_ = false;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

}  // namespace kv::unitwin::command_detail
