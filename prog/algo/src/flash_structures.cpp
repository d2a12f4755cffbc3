/*
 * Asks the algorithm on the target for one of its block structures and turns the answer into the
 * shared list for that command. The request clears the list, runs the command, checks the reported
 * length, copies the words from target memory and hands them to the parser, which walks them
 * record by record. A run that fails or a record that cannot be read ends in a halt, with the
 * module deselected. Protected and inaccessible blocks are printed after a good parse.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "kv/kstring.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::int32_t kStructureFailed = 24;
inline constexpr std::uint32_t kLargeStructureBytes = 16384;
inline constexpr std::uint32_t kInaccessibleStructureBytes = 256;
inline constexpr std::uint32_t kFillerTag = 0;
inline constexpr std::uint32_t kRecordTag = 1;
inline constexpr char kBell = 7;
// One past the last 32-bit address, held in 64 bits, so a run whose last byte is 0xFFFFFFFF still
// passes the check.
inline constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
// Each sector is an element of the list: a run from target RAM must not exhaust the host.
inline constexpr std::size_t kMaxSectors = std::size_t{1} << 20;

struct StructureTexts {
  std::string_view timed_out;
  std::string_view timed_out_log;
  std::string_view failed;
  std::string_view failed_log;
};

// Any command other than the first two gets the third set of texts; list_of falls back in the same
// way, so texts and list stay paired.
StructureTexts texts(std::int32_t command) {
  switch (command) {
    case kFlashStructureCommand:
      return {"Error! GET FLASH STRUCTURE ROUTINE Timed Out!", "GET FLASH STRUCTURE ROUTINE",
              "GET FLASH STRUCTURE failed.", "GET FLASH STRUCTURE failed."};
    case kProtectionStructureCommand:
      return {"Error! GET PROTECTION STRUCTURE ROUTINE Timed Out!", "GET PROTECTION STRUCTURE ROUTINE",
              "GET PROTEcTION STRUCTURE failed.", "GET PROTECTION STRUCTURE failed."};
    default:
      return {"Error! GET INACCESSIBLE STRUCTURE ROUTINE Timed Out!", "GET INACESSIBLE STRUCTURE ROUTINE",
              "GET INACESSIBLE STRUCTURE failed.", "GET INACESSIBLE STRUCTURE failed."};
  }
}

FlashBlockList& list_of(std::int32_t command) {
  if (command == kFlashStructureCommand) return flash_sectors();
  if (command == kProtectionStructureCommand) return protected_blocks();
  return inaccessible_blocks();
}

// Blocks k = 0 .. count - 1 (at least one) whose bit in `clear_bits` is clear.
void add_masked_blocks(FlashBlockList& list, std::uint32_t kind, std::uint32_t start, std::uint32_t count,
                       std::uint32_t size, std::uint64_t bits) {
  // The bound of 64 keeps the shift below the width of `bits`; a shift by 64 or more would be
  // undefined.
  for (std::uint32_t k = 0; k < std::max<std::uint32_t>(count, 1) && k < 64; ++k) {
    if ((bits >> k) & 1u) continue;
    // With start 0x1000, size 0x800, count 3 and only bit 1 set, the list gains 0x1000-0x17FF and
    // 0x2000-0x27FF.
    const std::uint32_t block_start = start + k * size;
    list.push_back({kind, block_start, block_start + size - 1});
  }
}

void print_list(std::int32_t command) {
  const FlashBlockList& list = list_of(command);
  // Sectors are not printed, and an empty list gets no heading.
  if (command == kFlashStructureCommand || list.empty()) return;
  log_blank_line();
  write_status_text(command == kProtectionStructureCommand ? "Flash Protection Enabled blocks ... "
                                                           : "Inaccessible blocks ... ");
  log_blank_line();
  for (const FlashBlock& block : list) {
    std::string line = "   block " + std::string(hex_long(block.start).view()) + "-" +
                       std::string(hex_long(block.end).view());
    if (command == kInaccessibleStructureCommand)
      line +=
          std::string(" : ") + (block.kind == kFlashAccessControlled ? "Flash Access Control Enabled" : "");
    write_status_line(line);
  }
}

// What a structure's words make of a record at `at`: the words it used, or its fault.
struct RecordRead {
  // Zero marks a fault. A good record uses at least one word, and that is what moves the loop in
  // parse_flash_structure forward.
  std::size_t words = 0;
  std::string_view fault;
};

// A run is four words: tag, start, total length, sector size. Start 0x8000, total 0x1000 and size
// 0x400 give four sectors, from 0x8000-0x83FF to 0x8C00-0x8FFF.
RecordRead read_sector_run(const std::vector<std::uint32_t>& words, std::size_t at, FlashBlockList& list) {
  if (at + 4 > words.size()) return {0, "sector run cut off by the structure's length"};
  const std::uint32_t start = words[at + 1], total = words[at + 2], size = words[at + 3];
  if (size == 0) return {0, "sector run with sectors of size 0"};
  // The loop below lists one sector even for a total of 0, so the end is taken from the larger of
  // total and size.
  const std::uint64_t end = std::uint64_t{start} + std::max(total, size);
  if (end > kAddressSpaceEnd) return {0, "sector run beyond the 32-bit address space"};
  // Tested before anything is added, and with the sectors of earlier runs counted in.
  if ((end - start) / size + list.size() > kMaxSectors) return {0, "more sectors than the engine lists"};
  // In 64 bits the counter can reach 0x100000000 at the top of the address space; in 32 bits it
  // would wrap to 0 and the loop would not end.
  std::uint64_t sector = start;
  do {
    list.push_back({0, static_cast<std::uint32_t>(sector), static_cast<std::uint32_t>(sector + size - 1)});
    sector += size;
  } while (sector < std::uint64_t{start} + total);
  return {4, {}};
}

RecordRead read_protection_bits(const std::vector<std::uint32_t>& words, std::size_t at,
                                FlashBlockList& list) {
  if (at + 5 > words.size()) return {0, "protection record cut off by the structure's length"};
  // The record carries a single 32-bit mask word, so the count stops at 32 and the upper half of
  // the mask is all ones, meaning no block. A count of 4 with mask 0xFFFFFFFA adds blocks 0 and 2.
  add_masked_blocks(list, 0, words[at + 1], std::min<std::uint32_t>(words[at + 2], 32), words[at + 3],
                    words[at + 4] | 0xFFFFFFFF00000000ull);
  return {5, {}};
}

RecordRead read_access_bits(const std::vector<std::uint32_t>& words, std::size_t at, FlashBlockList& list) {
  if (at + 7 > words.size()) return {0, "access record cut off by the structure's length"};
  // The first mask word is the high half: block 0 is bit 0 of the second word.
  const std::uint64_t bits = std::uint64_t{words[at + 5]} << 32 | words[at + 6];
  const std::uint32_t count = words[at + 3];
  // Bits from `count` upward are forced to one so they add nothing; a count of 0 therefore adds no
  // block at all. From 64 on the filler is left out, because the shift would be undefined.
  add_masked_blocks(list, words[at + 1], words[at + 2], count, words[at + 4],
                    count < 64 ? bits | ~((std::uint64_t{1} << count) - 1) : bits);
  return {7, {}};
}

RecordRead read_record(std::int32_t command, const std::vector<std::uint32_t>& words, std::size_t at,
                       FlashBlockList& list) {
  // A filler is one word long and may stand between records.
  if (words[at] == kFillerTag) return {1, {}};
  if (words[at] != kRecordTag) return {0, "unknown record tag"};
  if (command == kFlashStructureCommand) return read_sector_run(words, at, list);
  if (command == kProtectionStructureCommand) return read_protection_bits(words, at, list);
  return read_access_bits(words, at, list);
}

[[noreturn]] void structure_failed(const StructureTexts& t) {
  run_failure_command();
  write_status_line("");
  write_status_text(std::string(t.failed) + kBell);
  // Deselecting the module and resetting the command table must come before the halt, since
  // nothing after it runs.
  loaded_algorithm().module.module_selected = false;
  debug_log(std::string(t.failed_log) + kBell);
  reset_command_table();
  internal_prog_halt(kStructureFailed);
}

// A structure the engine cannot take whole: the reason, then the failure of the request.
[[noreturn]] void structure_refused(const StructureTexts& t, const std::string& reason) {
  write_status_line("");
  write_status_text(reason);
  debug_log(reason);
  structure_failed(t);
}

}  // namespace

// Replaces the content of `list` with the blocks of the records in `words`; no words give an empty
// list and no fault. On a fault the blocks of earlier records stay in the list, so the caller has
// to clear it. The reported offset is in bytes: a bad record at word 5 gives 20.
std::optional<StructureFault> parse_flash_structure(std::int32_t command,
                                                    const std::vector<std::uint32_t>& words,
                                                    FlashBlockList& list) {
  list.clear();
  for (std::size_t at = 0; at < words.size();) {
    const RecordRead read = read_record(command, words, at, list);
    if (read.words == 0) return StructureFault{4 * static_cast<std::uint32_t>(at), read.fault};
    at += read.words;
  }
  return std::nullopt;
}

bool request_flash_structure(std::int32_t command) {
  const StructureTexts t = texts(command);
  // Cleared before the run, so a request that fails leaves no blocks from an earlier one.
  list_of(command).clear();
  AlgorithmResponse response;
  const CommandOutcome outcome =
      algorithm_runner().run(command, {}, loaded_algorithm().options.running_timeout_us, response);
  if (outcome == CommandOutcome::timed_out) running_command_timed_out(t.timed_out, t.timed_out_log);
  if (outcome != CommandOutcome::completed) structure_failed(t);
  const std::uint32_t limit =
      command == kInaccessibleStructureCommand ? kInaccessibleStructureBytes : kLargeStructureBytes;
  // Taken as unsigned, a negative result becomes a huge length and is caught by the limit check.
  const auto length = static_cast<std::uint32_t>(response.result1);
  // The length comes from target RAM: a longer structure is refused, not cut to fit.
  if (length > limit)
    structure_refused(t, "Structure of " + std::to_string(length) + " bytes is longer than its buffer of " +
                             std::to_string(limit) + " bytes.");
  // Bytes beyond the last whole word are dropped: a length of 18 reads four words.
  std::vector<std::uint32_t> words(length / 4);
  AlgorithmTarget& target = algorithm_target();
  for (std::uint32_t i = 0; i < words.size(); ++i)
    words[i] = target.read_memory(static_cast<std::uint32_t>(response.result2) + 4 * i, 4);
  if (const std::optional<StructureFault> fault = parse_flash_structure(command, words, list_of(command))) {
    list_of(command).clear();
    structure_refused(t, "Structure record at offset $" + std::string(hex_long(fault->offset).view()) + ": " +
                             std::string(fault->reason) + ".");
  }
  print_list(command);
  return true;
}

}  // namespace kv::prog::algo
