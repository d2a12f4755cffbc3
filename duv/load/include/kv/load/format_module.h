// The format modules of the load front end. Each reader supplies the same
// seven routines; none takes arguments but the description, and they talk to
// the front end through the per-core load state of kv/dbinfo/per_core.h
// (load file name, error code and text, format name, staged object block).
// Row n of the table is the module whose debug-file format number is n; a
// row without routines is a reader this build does not have, and its files
// are not recognised.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::load {

struct FormatModule {
  void (*name)() = nullptr;
  void (*open)() = nullptr;
  void (*next_object_block)() = nullptr;
  void (*read_debug_information)() = nullptr;
  void (*close)() = nullptr;
  void (*error_text)() = nullptr;
  ShortStr255 (*description)() = nullptr;
  // Leaves the load error code 0 when the file is of this format. Not in the
  // table proper: modules 1 and 2 use their open routine here.
  void (*recognise)() = nullptr;

  bool present() const { return recognise != nullptr; }
};

// S-record with map file, IEEE-695, ELF/DWARF, ImageCraft, Intel HEX.
inline constexpr std::uint8_t kLoadModuleCount = 5;

// Row 1..kLoadModuleCount; an empty row for any other number.
const FormatModule& format_module(std::uint16_t number);
// Fills a row (a reader that joins the table, or a test's module). The rows
// of this build's readers are there from the start.
void set_format_module(std::uint16_t number, const FormatModule& module);
// The module count of the current core's front end becomes kLoadModuleCount.
void init_load_modules();

// A routine of row `number`, for callers outside the front end; nothing
// for an empty row.
void run_module_next_block(std::uint16_t number);
void run_module_error_text(std::uint16_t number);

}  // namespace kv::load
