// Target memory through READ_BYTE (0xE0) and WRITE_BYTE (0xC0); words and
// longs are their bytes, most significant first.
#include "bdc_transfer.h"
#include "command_support.h"
#include "kv/unitwin/bdc_commands.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

// Builds every access from single-byte BDC commands, so a word takes two transfers and a long
// takes four, and the target can see a value half written. READ_DATA_BYTE and WRITE_DATA_BYTE are
// where the range check and the command happen; the wider routines add only the splitting, the
// joining and their own log lines.
constexpr std::uint8_t kReadByte = 0xE0;
constexpr std::uint8_t kWriteByte = 0xC0;

// The command carries 16 address bits, so higher bits are dropped: 0x12345 is sent as 0x23, 0x45.
std::uint8_t high(std::uint32_t address) { return static_cast<std::uint8_t>(address >> 8); }
std::uint8_t low(std::uint32_t address) { return static_cast<std::uint8_t>(address); }

std::string call(const char* name, std::uint32_t address) {
  return std::string(name) + "($" + hex(address, 8) + ")";
}

std::uint16_t read_word(std::uint32_t address) {
  return static_cast<std::uint16_t>(READ_DATA_BYTE(address) << 8 | READ_DATA_BYTE(address + 1));
}

std::uint16_t logged_word_read(const char* name, std::uint32_t address) {
  log_command(call(name, address));
  const std::uint16_t value = read_word(address);
  log_result(value, 4);
  return value;
}

}  // namespace

std::uint8_t READ_DATA_BYTE(std::uint32_t address) {
  log_command(call("READ_DATA_BYTE", address));
  // Checked before the command is built, while the address still has its full width.
  check_target_range(address, 1);
  const auto value = static_cast<std::uint8_t>(
      run_bdc_command({{kReadByte, high(address), low(address)}, 1, true, SendLast::long_timeout}));
  log_result(value, 2);
  return value;
}

// Data and program words are read alike; only the log tells them apart.
std::uint16_t READ_DATA_WORD(std::uint32_t address) { return logged_word_read("READ_DATA_WORD", address); }
std::uint16_t READ_PROG_WORD(std::uint32_t address) { return logged_word_read("READ_PROG_WORD", address); }

std::uint32_t READ_DATA_LONG(std::uint32_t address) {
  log_command(call("READ_DATA_LONG", address));
  // Widened before the shift, since a 16-bit value would be promoted to int and could shift into
  // the sign bit. Bytes 12 34 56 78 give 0x12345678.
  const std::uint32_t value = static_cast<std::uint32_t>(read_word(address)) << 16 | read_word(address + 2);
  log_result(value, 8);
  return value;
}

void WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value) {
  log_command("WRITE_DATA_BYTE($" + hex(address, 8) + ",$" + hex(value, 2) + ")");
  check_target_range(address, 1);
  run_bdc_command({{kWriteByte, high(address), low(address), value}, 0, true, SendLast::long_timeout});
}

void WRITE_DATA_WORD(std::uint32_t address, std::uint16_t value) {
  log_command("WRITE_DATA_WORD($" + hex(address, 8) + ",$" + hex(value, 4) + ")");
  // The high byte goes to the lower address: 0x1234 at 0x0080 puts 0x12 at 0x0080 and 0x34 at
  // 0x0081.
  WRITE_DATA_BYTE(address, static_cast<std::uint8_t>(value >> 8));
  WRITE_DATA_BYTE(address + 1, static_cast<std::uint8_t>(value));
}

void WRITE_DATA_LONG(std::uint32_t address, std::uint32_t value) {
  log_command("WRITE_DATA_LONG($" + hex(address, 8) + ",$" + hex(value, 8) + ")");
  // Goes through the logged word and byte writes, so one long write calls log_command seven times.
  WRITE_DATA_WORD(address, static_cast<std::uint16_t>(value >> 16));
  WRITE_DATA_WORD(address + 2, static_cast<std::uint16_t>(value));
}

}  // namespace kv::unitwin
