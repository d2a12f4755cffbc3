// Path helpers; the delimiter is "/".
#include "kv/kstring.h"

namespace kv {

ShortStr255 just_filename(std::string_view path) {
  std::size_t slash = path.rfind(kPathDelimiter);
  return ShortStr255(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The delimiter at index 0 is kept because it is the root itself: "/a" gives "/", "/a/b" gives
// "/a" and "a" gives an empty string. A trailing delimiter counts as the last one, so "/a/" gives
// "/a".
ShortStr255 just_pathname(std::string_view path) {
  std::size_t slash = path.rfind(kPathDelimiter);
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return ShortStr255("/");
  return ShortStr255(path.substr(0, slash));
}

// "." becomes "./" and a two-character drive such as "c:" becomes "c:/". Other paths under three
// characters come back unchanged, so "ab" gets no delimiter.
ShortStr255 add_path_delimiter(std::string_view path) {
  if (path == ".") return ShortStr255("./");
  bool long_enough = path.size() >= 3 && path.back() != kPathDelimiter;
  bool drive = path.size() == 2 && path[1] == ':';
  if (long_enough || drive) return ShortStr255(std::string(path) + kPathDelimiter);
  return ShortStr255(path);
}

ShortStr255 force_extension(std::string_view name, std::string_view ext) {
  if (name.empty()) return {};
  std::size_t slash = name.rfind(kPathDelimiter);
  std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  // A dot before the last delimiter belongs to a folder name and must stay: with "txt", "a.b/c"
  // gives "a.b/c.txt" while "a/b.c" gives "a/b.txt".
  std::string_view stem = (dot != std::string_view::npos && dot >= name_start) ? name.substr(0, dot) : name;
  return ShortStr255(std::string(stem) + "." + std::string(ext));
}

namespace {

std::string_view without_one_trailing_delimiter(std::string_view path) {
  if (!path.empty() && path.back() == kPathDelimiter) path.remove_suffix(1);
  return path;
}

}  // namespace

// One trailing delimiter is ignored, so "a/b" and "a/b/" both give "b", and "/" gives an empty
// string.
ShortStr255 last_path_component(std::string_view path) {
  std::string_view p = without_one_trailing_delimiter(path);
  std::size_t slash = p.rfind(kPathDelimiter);
  if (path.find(kPathDelimiter) == std::string_view::npos) return ShortStr255(path);
  return ShortStr255(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// Differs from just_pathname at both ends: "a/b/" gives "a" because the trailing delimiter is
// dropped first, and "/a" gives an empty string, not "/".
ShortStr255 parent_path(std::string_view path) {
  std::string_view p = without_one_trailing_delimiter(path);
  std::size_t slash = p.rfind(kPathDelimiter);
  if (slash == std::string_view::npos) return {};
  return ShortStr255(p.substr(0, slash));
}

}  // namespace kv
