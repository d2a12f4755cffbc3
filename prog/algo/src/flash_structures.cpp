#include <algorithm>
#include <array>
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
inline constexpr std::uint32_t kRecordTag = 1;

struct StructureTexts {
  std::string_view timed_out;
  std::string_view timed_out_log;
  std::string_view failed;
  std::string_view failed_log;
};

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
  for (std::uint32_t k = 0; k < std::max<std::uint32_t>(count, 1) && k < 64; ++k) {
    if ((bits >> k) & 1u) continue;
    const std::uint32_t block_start = start + k * size;
    list.push_back({kind, block_start, block_start + size - 1});
  }
}

void print_list(std::int32_t command) {
  const FlashBlockList& list = list_of(command);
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

}  // namespace

void parse_flash_structure(std::int32_t command, const std::vector<std::uint32_t>& words,
                           FlashBlockList& list) {
  list.clear();
  std::size_t at = 0;
  auto left = [&](std::size_t n) { return at + n <= words.size(); };
  while (at < words.size()) {
    if (words[at] != kRecordTag) {
      ++at;  // a filler word
      continue;
    }
    if (command == kFlashStructureCommand) {
      if (!left(4)) return;
      const std::uint32_t start = words[at + 1], total = words[at + 2], size = words[at + 3];
      if (size == 0) return;
      std::uint64_t sector = start;
      do {
        list.push_back(
            {0, static_cast<std::uint32_t>(sector), static_cast<std::uint32_t>(sector + size - 1)});
        sector += size;
      } while (sector < std::uint64_t{start} + total);
      at += 4;
    } else if (command == kProtectionStructureCommand) {
      if (!left(5)) return;
      add_masked_blocks(list, 0, words[at + 1], std::min<std::uint32_t>(words[at + 2], 32), words[at + 3],
                        words[at + 4] | 0xFFFFFFFF00000000ull);
      at += 5;
    } else {
      if (!left(7)) return;
      const std::uint64_t bits = std::uint64_t{words[at + 5]} << 32 | words[at + 6];
      const std::uint32_t count = words[at + 3];
      add_masked_blocks(list, words[at + 1], words[at + 2], count, words[at + 4],
                        count < 64 ? bits | ~((std::uint64_t{1} << count) - 1) : bits);
      at += 7;
    }
  }
}

bool request_flash_structure(std::int32_t command) {
  const StructureTexts t = texts(command);
  list_of(command).clear();
  AlgorithmResponse response;
  const CommandOutcome outcome =
      algorithm_runner().run(command, {}, loaded_algorithm().options.running_timeout_us, response);
  if (outcome == CommandOutcome::timed_out) running_command_timed_out(t.timed_out, t.timed_out_log);
  if (outcome != CommandOutcome::completed) {
    run_failure_command();
    write_status_line("");
    write_status_text(t.failed);
    loaded_algorithm().module.module_selected = false;
    debug_log(t.failed_log);
    reset_command_table();
    internal_prog_halt(kStructureFailed);
  }
  const std::uint32_t limit =
      command == kInaccessibleStructureCommand ? kInaccessibleStructureBytes : kLargeStructureBytes;
  const std::uint32_t length = std::min(static_cast<std::uint32_t>(response.result1), limit) & ~3u;
  std::vector<std::uint32_t> words(length / 4);
  AlgorithmTarget& target = algorithm_target();
  for (std::uint32_t i = 0; i < words.size(); ++i)
    words[i] = target.read_memory(static_cast<std::uint32_t>(response.result2) + 4 * i, 4);
  parse_flash_structure(command, words, list_of(command));
  print_list(command);
  return true;
}

}  // namespace kv::prog::algo
