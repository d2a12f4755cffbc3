// The algorithm's code from its file into target RAM: the byte combiner
// that turns the code lines' bytes into block writes, the load with its
// code sections, and the check of the RAM copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::prog::algo {

inline constexpr std::uint32_t kCombinerCapacity = 0xC000;

// Consecutive bytes collect into one block write of up to 48 KiB.
class ByteCombiner {
 public:
  void add(std::uint32_t address, std::uint8_t value);
  void flush();
  std::uint32_t pending() const { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t start_ = 0;
};

ByteCombiner& byte_combiner();

struct CodeLoadResult {
  bool ok = true;
  // The section the load wrote (its first code record's, or the one asked for).
  std::optional<std::uint32_t> section;
};

// Writes the code lines of `file_name`; with `section_mask`, only the records
// of `section` (the first record's section when none is given) at their
// offsets. Not ok when the file does not open or a code line is damaged.
CodeLoadResult load_code(const std::string& file_name, std::optional<std::uint32_t> section_mask,
                         std::optional<std::uint32_t> section);

// The first address whose RAM byte differs from the file (unreadable bytes
// differ); nullopt when the copy matches.
std::optional<std::uint32_t> first_code_difference(const std::string& file_name,
                                                   std::optional<std::uint32_t> section_mask,
                                                   std::optional<std::uint32_t> section);

}  // namespace kv::prog::algo
