// The string table of ".debug_str". Offset 0 is taken to hold the empty
// string (slot 0), and the table ends at the first empty string after it;
// a string reference that misses the table is read from the section itself.
#include <algorithm>

#include "kv/elf/dwarf_tables.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf {
namespace {

constexpr std::size_t kMaxStringLength = 255;

}  // namespace

void read_debug_strings(ElfReader& reader, std::uint32_t start, std::uint32_t end) {
  std::vector<debug_string_type>& table = reader.dwarf.strings;
  table.clear();
  if (start >= end) return;
  reader.image.seek(start);
  const std::span<const std::uint8_t> section = reader.image.take(std::int64_t{end} - start);
  table.reserve(std::max<std::size_t>(section.size() / 8, 1));
  table.push_back({});
  std::size_t at = 1;
  while (at < section.size() && section[at] != 0) {
    const auto first = section.begin() + static_cast<std::ptrdiff_t>(at);
    const auto zero = std::find(first, section.end(), std::uint8_t{0});
    const std::size_t length = static_cast<std::size_t>(zero - first);
    table.push_back(
        {std::string(first, first + static_cast<std::ptrdiff_t>(std::min(length, kMaxStringLength))),
         static_cast<std::uint32_t>(at)});
    at += length + 1;
  }
}

}  // namespace kv::elf
