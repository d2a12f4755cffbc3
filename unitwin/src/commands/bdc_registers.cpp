// The BDC status and control register, the breakpoint register and the
// CPU registers with the library's images of them.
#include "bdc_transfer.h"
#include "command_support.h"
#include "kv/unit_state.h"
#include "kv/unitwin/bdc_commands.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

// Moves registers between the target and a set of images held in one static state. The GET
// routines fill the images, callers edit them, and the PUT routines write them back, so a PUT
// without an earlier GET sends whatever the images hold. Status, control and breakpoint have no
// image and go to the target on each call.
constexpr std::uint8_t kReadStatus = 0xE4;
constexpr std::uint8_t kWriteControl = 0xC4;
constexpr std::uint8_t kReadBreakpoint = 0xE2;
constexpr std::uint8_t kWriteBreakpoint = 0xC2;
constexpr std::uint8_t kReadA = 0x68, kReadCcr = 0x69, kReadPc = 0x6B, kReadHx = 0x6C, kReadSp = 0x6F;
constexpr std::uint8_t kWriteA = 0x48, kWriteCcr = 0x49, kWritePc = 0x4B, kWriteHx = 0x4C, kWriteSp = 0x4F;
constexpr std::uint8_t kCcrFixedBits = 0x60;
constexpr std::uint8_t kCcrFlagBits = 0x9F;

struct RegisterState {
  CpuRegisterImages images;
};

RegisterState& state() {
  static UnitState<RegisterState> s;
  return *s;
}

std::uint8_t read_byte_register(std::uint8_t command) {
  return static_cast<std::uint8_t>(run_bdc_command({{command}, 1}));
}

std::uint16_t read_word_register(std::uint8_t command) { return run_bdc_command({{command}, 2}); }

void write_byte_register(std::uint8_t command, std::uint8_t value) { run_bdc_command({{command, value}}); }

void write_word_register(std::uint8_t command, std::uint16_t value) {
  run_bdc_command({{command, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}});
}

}  // namespace

std::uint16_t READ_STATUS() {
  log_command("READ_STATUS");
  std::uint16_t value = 0;
  if (on_cable()) {
    value = read_word_register(kReadStatus);
  } else {
    // Probes other than the cable get the status command as a script and return the result as one
    // word, fetched by RECV16.
    send_probe_script({0, kReadStatus, 7, 0, 0, kReadStatus, 7, 0}, SendLast::short_timeout);
    RECV16();
    // A failed exchange leaves an older word in the link.
    if (HS_ERROR() == 0) HS_GOOD();
    // The value stays 0 when the link failed, so callers see no status bits set.
    if (HS_ERROR() != 0) value = static_cast<std::uint16_t>(last_received_value());
  }
  log_result(value, 4);
  return value;
}

// The status register is the high byte of the word: 0xC800 gives 0xC8.
std::uint8_t read_status() { return static_cast<std::uint8_t>(READ_STATUS() >> 8); }

void WRITE_CONTROL(std::uint8_t value) {
  log_command("WRITE_CONTROL($" + hex(value, 2) + ")");
  // The probe script sets bit 0; the cable sends the value as given.
  write_byte_register(kWriteControl, on_cable() ? value : static_cast<std::uint8_t>(value | 1));
}

std::uint16_t read_breakpoint() {
  log_command("READ_BREAKPOINT");
  const std::uint16_t value = run_bdc_command({{kReadBreakpoint}, 2, false, SendLast::long_timeout});
  log_result(value, 4);
  return value;
}

void write_breakpoint(std::uint16_t address) {
  log_command("WRITE_BREAKPOINT($" + hex(address, 4) + ")");
  run_bdc_command(
      {{kWriteBreakpoint, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)},
       0,
       false,
       SendLast::long_timeout});
}

// The reference is writable, but a change reaches the target only with the next PUT_PC or
// PUT_CPU_THINGS.
CpuRegisterImages& cpu_register_images() { return state().images; }

void set_ccr_image(std::uint8_t value) {
  // Bits 5 and 6 are forced to 1 and the other six are kept: 0x14 becomes 0x74. A direct
  // assignment to the image's ccr would bypass this.
  state().images.ccr = static_cast<std::uint8_t>((value & kCcrFlagBits) | kCcrFixedBits);
}

void GET_PC() {
  log_command("GET_PC");
  CpuRegisterImages& r = state().images;
  r.pc = read_word_register(kReadPc);
  // SP is read along with PC because PUT_PC writes both; a caller that changes only the PC then
  // puts back the SP just read.
  r.sp = read_word_register(kReadSp);
}

void PUT_PC() {
  log_command("PUT_PC");
  const CpuRegisterImages& r = state().images;
  write_word_register(kWritePc, r.pc);
  write_word_register(kWriteSp, r.sp);
}

void GET_CPU_THINGS() {
  log_command("GET_CPU_THINGS");
  GET_PC();
  CpuRegisterImages& r = state().images;
  set_ccr_image(read_byte_register(kReadCcr));
  r.a = read_byte_register(kReadA);
  // H and X travel as one word with H on top: 0x01FF gives h 0x01 and x 0xFF.
  const std::uint16_t hx = read_word_register(kReadHx);
  r.h = static_cast<std::uint8_t>(hx >> 8);
  r.x = static_cast<std::uint8_t>(hx);
}

void PUT_CPU_THINGS() {
  log_command("PUT_CPU_THINGS");
  // Writes PC and SP first, then the rest, so a caller that sets only one image still overwrites
  // every register here with its image.
  PUT_PC();
  const CpuRegisterImages& r = state().images;
  write_byte_register(kWriteCcr, r.ccr);
  write_byte_register(kWriteA, r.a);
  write_word_register(kWriteHx, static_cast<std::uint16_t>(r.h << 8 | r.x));
}

}  // namespace kv::unitwin
