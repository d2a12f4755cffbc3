// A small INI reader and writer. Sections and keys compare without regard to
// case; "key=value" with blanks around key and value trimmed; lines starting
// with ";" or "#" are comments; CR LF, LF and CR line ends; a UTF-8 byte-order
// mark is skipped. The first occurrence of a key wins; keys before the first
// section are ignored. Order of sections and keys is kept for writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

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
  // nullopt when the file cannot be read.
  static std::optional<IniFile> load(const std::string& path);

  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view default_value) const;
  // Run-time integer syntax ("$1F", "0x1F", "-3"); default when absent or not a number.
  std::int32_t read_integer(std::string_view section, std::string_view key, std::int32_t default_value) const;
  bool has_section(std::string_view section) const;
  const std::vector<Section>& sections() const noexcept { return sections_; }

  void set_value(std::string_view section, std::string_view key, std::string_view value);
  std::string to_text() const;  // LF line ends
  bool save(const std::string& path) const;

 private:
  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);
  std::vector<Section> sections_;
};

bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace kv
