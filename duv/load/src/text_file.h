// A text file held whole in memory and read line by line, numbering its
// lines from 1. Lines end at LF; a CR before it stays with the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::load::detail {

class TextFile {
 public:
  // False when the file cannot be read (it is then empty).
  bool load(const std::string& path);
  void clear();
  bool loaded() const { return loaded_; }
  // The next line, or false at the end of the file.
  bool next_line(std::string_view& line);
  void rewind();
  // The number of the line next_line gave last.
  std::uint32_t line_number() const { return line_number_; }

 private:
  std::string text_;
  std::size_t position_ = 0;
  std::uint32_t line_number_ = 0;
  bool loaded_ = false;
};

// The whole file, or false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& contents);
// Its first `count` bytes (fewer in a shorter file), or false when it cannot be read.
bool read_file_start(const std::string& path, std::size_t count, std::string& contents);

}  // namespace kv::load::detail
