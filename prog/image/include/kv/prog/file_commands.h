// SS (Specify Object File) and CS (Choose Serial File): the file names the
// program, verify, CRC and serial-programming commands use later, and the
// serial number that PS programs next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/prog/serial_number_file.h"

namespace kv::prog {

inline constexpr std::int32_t kFileNotFound = 16;
inline constexpr std::int32_t kSerialFileUnreadable = 53;
inline constexpr std::int32_t kSerialNumberOverflow = 55;

// Both run on command_line_buffer() and halt when the file is missing (or,
// for CS, does not read as a serial number file).
void specify_object_file();
void choose_serial_file();

// Nothing until SS or CS named a file that exists.
std::optional<std::string> object_file_name();
std::optional<std::string> serial_file_name();
// No serial file chosen any more (PS does nothing until CS runs again).
void forget_serial_file();
// The number PS programs next; nothing without a good serial file.
std::optional<SerialNumberState>& serial_number_state();
// After a part was programmed: halts with 55 once the number is past its end.
void advance_serial_number();

}  // namespace kv::prog
