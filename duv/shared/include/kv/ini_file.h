// A small INI reader and writer. Sections and keys compare without regard to
// case; "key=value" with blanks around key and value trimmed; lines starting
// with ";" or "#" are comments; CR LF, LF and CR line ends; a UTF-8 byte-order
// mark is skipped. The first occurrence of a key wins; keys before the first
// section are ignored.
//
// Writing keeps the file as it was read: its byte-order mark, comments, blank
// lines, lines that are not "key=value", keys before the first section and repeated keys stay
// where they were, and only the lines of changed keys are rewritten. A save
// goes to a temporary file beside the target that is renamed over it, so a
// crash mid-write leaves the old file whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class IniLoadError { none, missing, not_regular, unreadable, not_ini };

// "does not exist", "is not a regular file", "cannot be read", "is not an INI file".
std::string_view ini_load_error_text(IniLoadError error);

class IniFile {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  static IniFile parse(std::string_view text);
  // True for text that a settings file can hold: no NUL byte, and at least
  // one "[section]" line unless every line is blank or a comment.
  static bool looks_like_ini(std::string_view text);
  // nullopt when the file is missing, not a regular file, unreadable or not
  // INI text (`error` tells which).
  static std::optional<IniFile> load(const std::string& path, IniLoadError* error = nullptr);

  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view default_value) const;
  // Run-time integer syntax ("$1F", "0x1F", "-3"); default when absent or not a number.
  std::int32_t read_integer(std::string_view section, std::string_view key, std::int32_t default_value) const;
  bool has_section(std::string_view section) const;
  // The sections and keys that count, repeated sections merged into the first.
  const std::vector<Section>& sections() const noexcept { return sections_; }

  // A new key goes after the last key of its section, a new section at the end.
  void set_value(std::string_view section, std::string_view key, std::string_view value);
  std::string to_text() const;  // LF line ends
  // Refuses a target that exists and is not a regular file (a link is
  // followed to its file); the file keeps its permission bits.
  bool save(const std::string& path) const;

 private:
  enum class LineKind { other, header, key };
  // One line of the text: kept as read unless it is a key that changed.
  struct Line {
    std::string text;
    LineKind kind = LineKind::other;
    std::size_t section = 0;  // the section of a header or key
    std::size_t entry = 0;    // the entry of a key in its section
  };

  const Section* find_section(std::string_view name) const;
  // sections_.size() when there is none of that name.
  std::size_t section_index(std::string_view name) const;
  void add_line(std::string_view raw, std::optional<std::size_t>& current);
  std::vector<Section> sections_;
  std::vector<Line> lines_;
  bool byte_order_mark_ = false;  // written back as it was read
};

bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace kv
