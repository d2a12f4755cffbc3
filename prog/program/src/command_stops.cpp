/*
 * Ends a program or erase command with its message and code, and stops range commands whose user
 * addresses lie outside the module.
 */
#include "command_stops.h"

#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/status_output.h"

namespace kv::prog::program {
namespace {

// One past the last module address, in 64 bits: base 0xFFFF0000 with size 0x10000 gives
// 0x100000000, where 32 bits would wrap to 0 and reject every address.
std::uint64_t module_end() {
  const algo::module_record& m = algo::loaded_algorithm().module;
  return std::uint64_t{m.base_address} + m.module_size;
}

}  // namespace

std::string with_bell(std::string_view text) { return std::string(text) + '\a'; }

void stop(std::string_view text, std::int32_t code) {
  write_status_line("");
  write_status_text(text);
  internal_prog_halt(code);
}

void check_start_in_module(std::uint32_t start) {
  if (start < algo::loaded_algorithm().module.base_address || start >= module_end())
    stop(with_bell("Starting address is not in module."), kStartOutside);
}

void check_end_in_module(std::uint32_t start, std::uint32_t end) {
  if (end < algo::loaded_algorithm().module.base_address || end >= module_end() || end < start)
    stop(with_bell("Ending address is not in module or is less than starting address."), kEndOutside);
}

}  // namespace kv::prog::program
