// The table of format modules: S-record with map file (1), IEEE-695 (2),
// ELF (3), ImageCraft (4) and Intel HEX (5).
#include "kv/load/format_module.h"

#include <array>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/load/ieee695_module.h"
#include "kv/load/imagecraft_module.h"
#include "kv/load/intel_hex_module.h"
#include "kv/load/srecord_map_module.h"
#include "kv/unit_state.h"

namespace kv::load {
namespace {

using ModuleRows = std::array<FormatModule, kLoadModuleCount + 1>;  // row 0 stays empty

FormatModule elf_module() {
  return {.name = &elf::name_elf_format,
          .open = &elf::open_elf_file,
          .next_object_block = &elf::read_elf_object_block,
          .read_debug_information = &elf::read_elf_debug_information,
          .close = &elf::close_elf_file,
          .error_text = &elf::report_elf_error,
          .description = &elf::describe_elf_format,
          .recognise = &elf::test_elf_file};
}

// The row number is the module number. The S-record module has to keep row 1, because the
// file-type filter finds it by its number when the form supplies a description of its own.
ModuleRows this_builds_rows() {
  ModuleRows rows{};
  rows[1] = srecord_map_module();
  rows[2] = ieee695_module();
  rows[3] = elf_module();
  rows[4] = imagecraft_module();
  rows[5] = intel_hex_module();
  return rows;
}

struct ModuleTable {
  ModuleRows rows = this_builds_rows();
};

ModuleTable& table() {
  static UnitState<ModuleTable> s;
  return *s;
}

}  // namespace

// Returns a reference into the table, so a caller that holds one sees a later set_format_module. A
// number outside 1 to kLoadModuleCount, 0 included, gets one shared empty module, so callers can
// test present() without a range check first.
const FormatModule& format_module(std::uint16_t number) {
  static const FormatModule empty;
  return number >= 1 && number <= kLoadModuleCount ? table().rows[number] : empty;
}

// A number out of range is ignored, which also keeps row 0 empty.
void set_format_module(std::uint16_t number, const FormatModule& module) {
  if (number >= 1 && number <= kLoadModuleCount) table().rows[number] = module;
}

void init_load_modules() { dbinfo::set_load_module_count(kLoadModuleCount); }

// Does nothing for an empty row, and the caller is not told.
void run_module_next_block(std::uint16_t number) {
  if (const FormatModule& m = format_module(number); m.present()) m.next_object_block();
}

void run_module_error_text(std::uint16_t number) {
  if (const FormatModule& m = format_module(number); m.present()) m.error_text();
}

}  // namespace kv::load
