// A small INI reader and writer, case-insensitive on sections and keys.
#include "kv/ini_file.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "kv/kstring.h"

namespace kv {
namespace {

std::string_view trim_view(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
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
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upcase_char(a[i]) != upcase_char(b[i])) return false;
  return true;
}

IniFile IniFile::parse(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  IniFile ini;
  Section* current = nullptr;
  for_each_line(text, [&](std::string_view raw) {
    std::string_view line = trim_view(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') return;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      std::string_view name =
          trim_view(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      for (Section& section : ini.sections_)
        if (equal_ignoring_case(section.name, name)) {
          current = &section;
          return;
        }
      ini.sections_.push_back(Section{std::string(name), {}});
      current = &ini.sections_.back();
      return;
    }
    std::size_t equals = line.find('=');
    if (current == nullptr || equals == std::string_view::npos) return;
    std::string_view key = trim_view(line.substr(0, equals));
    if (key.empty()) return;
    for (const Entry& entry : current->entries)
      if (equal_ignoring_case(entry.key, key)) return;
    current->entries.push_back(Entry{std::string(key), std::string(trim_view(line.substr(equals + 1)))});
  });
  return ini;
}

std::optional<IniFile> IniFile::load(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return parse(text);
}

const IniFile::Section* IniFile::find_section(std::string_view name) const {
  for (const Section& section : sections_)
    if (equal_ignoring_case(section.name, name)) return &section;
  return nullptr;
}

IniFile::Section* IniFile::find_section(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).find_section(name));
}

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
  return val_int32(*v, result, position) ? result : default_value;
}

bool IniFile::has_section(std::string_view section) const { return find_section(section) != nullptr; }

void IniFile::set_value(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = find_section(section);
  if (s == nullptr) {
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  for (Entry& entry : s->entries)
    if (equal_ignoring_case(entry.key, key)) {
      entry.value = value;
      return;
    }
  s->entries.push_back(Entry{std::string(key), std::string(value)});
}

std::string IniFile::to_text() const {
  std::ostringstream out;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) out << '\n';
    out << '[' << sections_[i].name << "]\n";
    for (const Entry& entry : sections_[i].entries) out << entry.key << '=' << entry.value << '\n';
  }
  return out.str();
}

bool IniFile::save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << to_text();
  out.close();
  return static_cast<bool>(out);
}

}  // namespace kv
