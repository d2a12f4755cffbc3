// Format module 2: absolute IEEE-695 object modules (8-bit units, numbers of
// at most 4 bytes). The data part's LD segments become object blocks, an RE
// record repeats the next block at the following addresses, and an ASG
// record ends the object data with a note of the start address. The debug
// part gives types (BB1, BB2), symbols with their scopes and functions
// (BB3), source files and lines (BB5); BB10 is passed over. The external
// part's public names (NI, ATI, ASI) become global symbols.
//
// The whole file is read into memory and every read is checked against its
// end: a crafted file fails with an error that names the record and its
// offset, never runs past a buffer and never loops for ever. An RE record
// may not repeat blocks past address FFFFFFFF nor more than
// kIeee695MaxRepeatedBlocks times in one load; a TY record holds at most
// 4096 extension bytes.
#pragma once

#include <cstdint>

#include "kv/load/format_module.h"
#include "kv/short_str.h"

namespace kv::load {

// Load error codes of this module.
enum Ieee695Error : std::uint8_t {
  kIeee695NoFile = 1,
  kIeee695BadString = 2,
  kIeee695BadNumber = 3,
  kIeee695NoModuleBegin = 4,
  kIeee695NoAddressDescriptor = 5,
  kIeee695NoPartPointer = 6,
  kIeee695NullPart = 7,
  kIeee695BadExtensionPart = 8,
  kIeee695NotAbsolute = 9,
  kIeee695BadDataPart = 10,
  kIeee695BadDebugBlock = 11,
  kIeee695NoSpaceForDebugInfo = 12,
  kIeee695NoMemory = 13,
  kIeee695NumberTooLarge = 14,
  kIeee695BadExternalPart = 15,
};

inline constexpr std::uint32_t kIeee695MaxRepeatedBlocks = 65536;

void ieee695_module_name();
ShortStr255 ieee695_module_description();
void DEBUG_DLL_OPEN_695();
void DEBUG_DLL_LOAD_695();
void DEBUG_DLL_DEBUG_695();
void DEBUG_DLL_CLOSE_695();
void report_ieee695_error();

FormatModule ieee695_module();

}  // namespace kv::load
