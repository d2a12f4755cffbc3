// Format module 3 of the load front end: ELF executables of either byte
// order and either class. The routines take no arguments and report through
// the current core's load error code and text, as the front end's module
// table expects. A file's loadable segments come out as object blocks of at
// most 256 bytes in ascending load-address order, each with its segment's
// p_flags as address space. A file whose headers point outside it, or whose
// segments do, fails at its header check or open and stages nothing.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::elf {

// Load error codes and their texts (report_elf_error). Codes 4, 7, 9, 11,
// 12, 15, 16, 17 and 19 are in the table but nothing raises them.
enum ElfLoadError : std::uint8_t {
  kElfNoFile = 1,
  kElfInvalidHeader = 2,
  kElfNotExecutable = 3,
  kElfWrongArchitecture = 4,
  kElfBadDataEncoding = 5,
  kElfNoProgramHeaders = 6,
  kElfBadAlignment = 7,
  kElfBadClass = 8,
  kElfNoSectionHeaders = 9,
  kElfNoLoadableSegments = 10,
  kElfNoAllocatableSections = 11,
  kElfNoDebugLine = 12,
  kElfDebugFileMemory = 13,
  kElfDebugLineMemory = 14,
  kElfNoDebugAbbrev = 15,
  kElfNoDebugInfo = 16,
  kElfNotCLanguage = 17,
  kElfNotDwarf2 = 18,
  kElfDwarf1 = 19,
  kElfMemory = 20,
  kElfLineProgramVersion = 21,
  kElfBadAbbreviations = 22,
  kElfBadDebugInfo = 24,
};

// The module table's routines.
void test_elf_file();
void name_elf_format();
void report_elf_error();
void open_elf_file();
void read_elf_object_block();
// Object data only so far: reads nothing and leaves no error.
void read_elf_debug_information();
void close_elf_file();
ShortStr255 describe_elf_format();

}  // namespace kv::elf
