// A small INI reader and writer, case-insensitive on sections and keys, that
// writes back every line it did not change.
#include "kv/ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "kv/kstring.h"
#include "kv/replace_file.h"

namespace kv {
namespace {

// Holds an INI file in two linked forms: raw lines for writing back, and sections with entries for
// lookup. parse hands the lines to add_line, which ties header and key lines to their section and
// entry by index. Lookups use the sections, to_text uses the lines, and set_value must therefore
// change both. Those indexes stay valid because sections and entries are appended, not removed or
// reordered. load checks the file and its text before parsing, and save picks the real target and
// its mode before replacing the contents.
constexpr mode_t kNewFileMode = 0644;

// Bytes up to 32 count as blank, so tabs and control characters go too. The unsigned cast matters
// where char is signed: UTF-8 bytes would be negative there and get trimmed.
std::string_view trim_view(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The mark's bytes are above 32, so trim_view would keep them, and a "[name]" on the first line
// would not be seen as a header.
std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// Calls `line` for each line; CR LF, LF and CR end a line.
template <typename LineFn>
void for_each_line(std::string_view text, LineFn line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(start, end - start));
    // Steps over the LF of a CR LF pair, which would otherwise produce an extra empty line. In
    // "a\r\nb" end moves from 1 to 2 and the next line starts at 3.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

bool is_comment_or_blank(std::string_view line) {
  return line.empty() || line.front() == ';' || line.front() == '#';
}

// The name of a "[name]" line (the closing bracket may be missing).
std::optional<std::string_view> header_name(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  // "[ab]" has its bracket at 3 and takes 2 characters; "[ab" has size 3 and also takes 2. Text
  // after the bracket is ignored.
  return trim_view(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
}

// Where a save goes: the file a link names, or the path itself for a new
// file; nothing for a target that is not a regular file.
std::optional<std::string> save_target(const std::string& path, mode_t& mode) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    mode = kNewFileMode;
    // Only ENOENT means a new file; other errors, such as a folder that may not be searched, give
    // no target and the save fails.
    return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
  }
  std::string target = path;
  if (S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    // Resolving the link lets the save replace the file behind it and keep the link. A dangling
    // link fails here. stat refills info, so the type check and mode below describe the target.
    if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &info) != 0) return std::nullopt;
    target = resolved;
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  mode = info.st_mode & 07777;
  return target;
}

}  // namespace

std::string_view ini_load_error_text(IniLoadError error) {
  switch (error) {
    case IniLoadError::none:
      return "";
    case IniLoadError::missing:
      return "does not exist";
    case IniLoadError::not_regular:
      return "is not a regular file";
    case IniLoadError::unreadable:
      return "cannot be read";
    case IniLoadError::not_ini:
      return "is not an INI file";
  }
  return "";
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upcase_char(a[i]) != upcase_char(b[i])) return false;
  return true;
}

// current carries the section opened by the latest header from one call to the next. It is empty
// until a header appears, so key lines above the first header are kept as text but cannot be
// looked up.
void IniFile::add_line(std::string_view raw, std::optional<std::size_t>& current) {
  Line kept{std::string(raw)};
  const std::string_view line = trim_view(raw);
  if (const std::optional<std::string_view> name = line.empty() ? std::nullopt : header_name(line)) {
    std::size_t index = section_index(*name);
    // A repeated header reuses the existing section, so keys below a second "[a]" join the first
    // one.
    if (index == sections_.size()) sections_.push_back(Section{std::string(*name), {}});
    current = index;
    kept.kind = LineKind::header;
    kept.section = index;
  } else if (const std::size_t equals = line.find('=');
             !is_comment_or_blank(line) && current && equals != std::string_view::npos) {
    // Splits at the first equals sign: "a = b=c" gives key "a" and value "b=c".
    const std::string_view key = trim_view(line.substr(0, equals));
    std::vector<Entry>& entries = sections_[*current].entries;
    bool repeated = false;
    for (const Entry& entry : entries) repeated = repeated || equal_ignoring_case(entry.key, key);
    // The first of several equal keys wins. Later ones stay plain lines: written back, but neither
    // found by value nor changed by set_value.
    if (!key.empty() && !repeated) {
      kept.kind = LineKind::key;
      kept.section = *current;
      // Taken before push_back, while the size is still the index of the new entry.
      kept.entry = entries.size();
      entries.push_back(Entry{std::string(key), std::string(trim_view(line.substr(equals + 1)))});
    }
  }
  lines_.push_back(std::move(kept));
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  ini.byte_order_mark_ = text.starts_with(kByteOrderMark);
  std::optional<std::size_t> current;
  for_each_line(without_byte_order_mark(text), [&](std::string_view raw) { ini.add_line(raw, current); });
  return ini;
}

bool IniFile::looks_like_ini(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  bool significant = false;
  bool header = false;
  for_each_line(without_byte_order_mark(text), [&](std::string_view raw) {
    const std::string_view line = trim_view(raw);
    if (is_comment_or_blank(line)) return;
    significant = true;
    header = header || (line.front() == '[' && line.back() == ']');
  });
  // Text with only blanks and comments passes, so an empty file loads. Otherwise one line must
  // both start with "[" and end with "]", which is stricter than header_name.
  return header || !significant;
}

std::optional<IniFile> IniFile::load(const std::string& path, IniLoadError* error) {
  IniLoadError ignored;
  IniLoadError& why = error != nullptr ? *error : ignored;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    why = errno == ENOENT ? IniLoadError::missing : IniLoadError::unreadable;
    return std::nullopt;
  }
  // Checked before the open, since opening a pipe for reading can block until a writer appears.
  if (!S_ISREG(info.st_mode)) {
    why = IniLoadError::not_regular;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) {
    why = IniLoadError::unreadable;
    return std::nullopt;
  }
  if (!looks_like_ini(text)) {
    why = IniLoadError::not_ini;
    return std::nullopt;
  }
  why = IniLoadError::none;
  return parse(text);
}

// Returns sections_.size() when nothing matches; callers must test for that before indexing.
std::size_t IniFile::section_index(std::string_view name) const {
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (equal_ignoring_case(sections_[i].name, name)) return i;
  return sections_.size();
}

// The pointer goes into sections_, so adding a section can invalidate it.
const IniFile::Section* IniFile::find_section(std::string_view name) const {
  const std::size_t index = section_index(name);
  return index < sections_.size() ? &sections_[index] : nullptr;
}

// A key with nothing after the equals sign yields an empty string, not nullopt, so read_string
// returns "" for it and not the default.
std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  const Section* s = find_section(section);
  if (s == nullptr) return std::nullopt;
  for (const Entry& entry : s->entries)
    if (equal_ignoring_case(entry.key, key)) return entry.value;
  return std::nullopt;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  std::optional<std::string> v = value(section, key);
  return v ? *v : std::string(default_value);
}

std::int32_t IniFile::read_integer(std::string_view section, std::string_view key,
                                   std::int32_t default_value) const {
  std::optional<std::string> v = value(section, key);
  if (!v) return default_value;
  std::int32_t result = 0;
  std::size_t position = 0;
  // The whole text must be a number in val_int32's syntax: "$1F" gives 31, "$FFFFFFFF" gives -1,
  // and "12x" gives the default.
  return val_int32(*v, result, position) ? result : default_value;
}

bool IniFile::has_section(std::string_view section) const { return find_section(section) != nullptr; }

void IniFile::set_value(std::string_view section, std::string_view key, std::string_view value) {
  std::size_t s = section_index(section);
  if (s == sections_.size()) {
    sections_.push_back(Section{std::string(section), {}});
    // Puts a blank line before the new header unless the file is empty or already ends in one.
    if (!lines_.empty() && !trim_view(lines_.back().text).empty()) lines_.push_back(Line{});
    lines_.push_back(Line{"[" + std::string(section) + "]", LineKind::header, s});
  }
  std::vector<Entry>& entries = sections_[s].entries;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (!equal_ignoring_case(entries[e].key, key)) continue;
    entries[e].value = value;
    for (Line& line : lines_)
      if (line.kind == LineKind::key && line.section == s && line.entry == e)
        line.text = entries[e].key + "=" + std::string(value);
    return;
  }
  // Finds the slot after the section's last header or key line, so a new key lands before trailing
  // blanks and comments. With "[a]", "x=1", "", "[b]", a new key in a goes to index 2.
  std::size_t after = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind != LineKind::other && lines_[i].section == s) after = i + 1;
  // The line is inserted before the entry is pushed, so entries.size() is the index that entry
  // will get.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after),
                Line{std::string(key) + "=" + std::string(value), LineKind::key, s, entries.size()});
  entries.push_back(Entry{std::string(key), std::string(value)});
}

std::string IniFile::to_text() const {
  std::string text(byte_order_mark_ ? kByteOrderMark : "");
  for (const Line& line : lines_) {
    text += line.text;
    // Line endings are written as LF whatever was read, and the last line gets one too.
    text += '\n';
  }
  return text;
}

bool IniFile::save(const std::string& path) const {
  mode_t mode = kNewFileMode;
  const std::optional<std::string> target = save_target(path, mode);
  return target && replace_file_contents(*target, to_text(), mode);
}

}  // namespace kv
