/*
 * Loads the code of an algorithm file into the target and compares target memory with such a file.
 * Both walk the same records through for_each_record(), which picks one section when a mask is
 * given. Loading passes bytes through a shared combiner that turns adjacent ones into larger block
 * writes.
 */
#include "kv/prog/algo/code_loader.h"

#include "kv/prog/algo/algorithm_file.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/code_line.h"
#include "kv/unit_state.h"

namespace kv::prog::algo {
namespace {

// The records of one section at their offsets; every record without sections.
template <typename Visit>
CodeLoadResult for_each_record(const std::string& file_name, std::optional<std::uint32_t> mask,
                               std::optional<std::uint32_t> section, Visit&& visit) {
  CodeLoadResult result{true, section};
  std::optional<std::vector<std::string>> lines = read_algorithm_lines(file_name);
  if (!lines) return {false, section};
  for (const std::string& line : *lines) {
    if (!is_code_line(line)) continue;
    std::optional<CodeRecord> record = parse_code_line(line);
    if (!record) {
      // Records before the damaged one have already been visited, so a failed load may have
      // written part of the code.
      result.ok = false;
      return result;
    }
    if (mask) {
      // With a mask of 0x00FFFFFF, address 0x02000100 belongs to section 0x02000000 and is visited
      // at offset 0x100. If the caller names no section, the first record decides it.
      const std::uint32_t record_section = record->address & ~*mask;
      if (!result.section) result.section = record_section;
      if (record_section != *result.section) continue;
      record->address &= *mask;
    }
    if (!visit(*record)) break;
  }
  return result;
}

}  // namespace

void ByteCombiner::add(std::uint32_t address, std::uint8_t value) {
  // A gap or a full buffer sends the pending bytes first. With 0x100 to 0x103 pending, 0x104
  // extends the block, while 0x110 writes those four bytes and starts a new one.
  if (!bytes_.empty() && (address != start_ + pending() || pending() == kCombinerCapacity)) flush();
  if (bytes_.empty()) start_ = address;
  bytes_.push_back(value);
}

void ByteCombiner::flush() {
  if (bytes_.empty()) return;
  algorithm_target().write_block(start_, pending(), bytes_.data());
  bytes_.clear();
}

ByteCombiner& byte_combiner() {
  static UnitState<ByteCombiner> s;
  return *s;
}

CodeLoadResult load_code(const std::string& file_name, std::optional<std::uint32_t> section_mask,
                         std::optional<std::uint32_t> section) {
  ByteCombiner& combiner = byte_combiner();
  CodeLoadResult result = for_each_record(file_name, section_mask, section, [&](const CodeRecord& record) {
    for (std::size_t i = 0; i < record.data.size(); ++i) {
      combiner.add(record.address + static_cast<std::uint32_t>(i), record.data[i]);
    }
    return true;
  });
  // Writes the tail of the last block, also after a damaged record; otherwise it would stay in the
  // shared combiner.
  combiner.flush();
  return result;
}

std::optional<std::uint32_t> first_code_difference(const std::string& file_name,
                                                   std::optional<std::uint32_t> section_mask,
                                                   std::optional<std::uint32_t> section) {
  std::optional<std::uint32_t> difference;
  AlgorithmTarget& target = algorithm_target();
  CodeLoadResult read = for_each_record(file_name, section_mask, section, [&](const CodeRecord& record) {
    const auto count = static_cast<std::uint32_t>(record.data.size());
    if (count == 0) return true;
    std::vector<std::uint8_t> bytes(count);
    // Preset to failed, so a byte whose flag the read never clears counts as a difference.
    std::vector<std::uint8_t> failed(count, 1);
    target.read_block(record.address, count, 4, bytes.data(), failed.data());
    for (std::uint32_t i = 0; i < count; ++i) {
      if (failed[i] != 0 || bytes[i] != record.data[i]) {
        difference = record.address + i;
        return false;
      }
    }
    return true;
  });
  // An unreadable file or damaged record reports address 0 if no mismatch came first, because an
  // empty result means that everything matched.
  if (!read.ok && !difference) return 0;
  return difference;
}

}  // namespace kv::prog::algo
