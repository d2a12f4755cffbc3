/*
 * Reads files as raw bytes and hands out their lines as views into the loaded text, without
 * copying. A view from next_line therefore holds only until the next load or clear. Position and
 * line number move together and are reset together, so numbering is right again after a rewind.
 */
#include "text_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kv::load::detail {

bool read_whole_file(const std::string& path, std::string& contents) {
  contents.clear();
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    contents.append(buffer, n);
    // A short read means the end or an error; ferror below tells which.
    if (n < sizeof buffer) break;
  }
  return std::ferror(file.get()) == 0;
}

bool read_file_start(const std::string& path, std::size_t count, std::string& contents) {
  // Makes room for fread, then shrinks to the bytes that really came.
  contents.assign(count, '\0');
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  contents.resize(std::fread(contents.data(), 1, count, file.get()));
  return std::ferror(file.get()) == 0;
}

bool TextFile::load(const std::string& path) {
  clear();
  loaded_ = read_whole_file(path, text_);
  if (!loaded_) text_.clear();
  return loaded_;
}

void TextFile::clear() {
  text_.clear();
  text_.shrink_to_fit();
  loaded_ = false;
  rewind();
}

void TextFile::rewind() {
  position_ = 0;
  line_number_ = 0;
}

bool TextFile::next_line(std::string_view& line) {
  if (position_ >= text_.size()) return false;
  const char* start = text_.data() + position_;
  const std::size_t rest = text_.size() - position_;
  const void* end = std::memchr(start, '\n', rest);
  const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : rest;
  line = std::string_view(start, length);
  // Steps over the LF if there is one. For "A\n" the position becomes 2, the text's size, so no
  // empty last line follows.
  position_ += length + (end ? 1 : 0);
  ++line_number_;
  return true;
}

}  // namespace kv::load::detail
