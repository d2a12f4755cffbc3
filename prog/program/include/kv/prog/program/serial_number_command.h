// PS: the chosen serial file's current number programmed at its address,
// read back, and the file left holding the next number.
#pragma once

#include <cstdint>
#include <string>

#include "kv/prog/serial_number_file.h"

namespace kv::prog::program {

inline constexpr std::int32_t kSerialFileWriteFailed = 54;
inline constexpr std::int32_t kSerialReadBackFailed = 56;

// The file's one line: count, address, then maximum, current and reset value
// of every digit as upper-case hexadecimal, "L" for reverse order.
std::string serial_file_line(const SerialNumberState& state);
// The file created anew with that line; false when it cannot be written.
bool write_serial_file(const std::string& path, const SerialNumberState& state);

void program_serial_number();

}  // namespace kv::prog::program
