// The Cortex-A (ARMv7) instruction and DCC channels through its debug registers.
#include "core_state.h"
#include "kv/arm/dap_access.h"

namespace kv::arm {
namespace {

constexpr std::uint32_t kDbgDtrRx = 0x80;
constexpr std::uint32_t kDbgItr = 0x84;
constexpr std::uint32_t kDbgDscr = 0x88;
constexpr std::uint32_t kDbgDtrTx = 0x8C;
constexpr std::uint32_t kDbgOslar = 0x300;
constexpr std::uint32_t kDbgOslsr = 0x304;
constexpr std::uint32_t kDscrInstructionComplete = 1u << 24;
constexpr std::uint32_t kDscrTxFull = 1u << 29;
constexpr std::uint32_t kDscrRxFull = 1u << 30;
constexpr std::uint32_t kOsLockUnlockKey = 0x11111111;

std::uint32_t debug_base() { return current_core_settings().debug_base; }

// Hands a fresh DSCR value to `ready` on each poll and returns at the first one it accepts. After
// kCaChannelPolls refusals it throws, so callers need no status check of their own.
template <typename Ready>
void wait_for_dscr(Ready ready, const char* message) {
  for (int poll = 0; poll < kCaChannelPolls; ++poll)
    if (ready(arm_read_debug_register(debug_base() + kDbgDscr))) return;
  throw EInstructionTimeout(message);
}

}  // namespace

// Waiting for TXfull keeps a stale word from being taken for the answer.
std::uint32_t CA_read_dcc() {
  wait_for_dscr([](std::uint32_t dscr) { return (dscr & kDscrTxFull) != 0; }, "Error: DCC could not be read");
  return arm_read_debug_register(debug_base() + kDbgDtrTx);
}

void CA_write_dcc(std::uint32_t value) {
  wait_for_dscr([](std::uint32_t dscr) { return (dscr & kDscrRxFull) == 0; },
                "Error: DCC could not be written");
  arm_write_debug_register(debug_base() + kDbgDtrRx, value);
}

// The first wait keeps the opcode from being issued while an earlier instruction still runs; the
// second lets the caller rely on the instruction's effect, such as a register already loaded from
// the DCC.
void CA_execute_instruction(std::uint32_t opcode) {
  const auto complete = [](std::uint32_t dscr) { return (dscr & kDscrInstructionComplete) != 0; };
  wait_for_dscr(complete, "Error: Instruction could not be executed");
  arm_write_debug_register(debug_base() + kDbgItr, opcode);
  wait_for_dscr(complete, "Error: Instruction could not be executed");
}

// The key is written only when bit 1 of the status reports the lock as held.
void CA_unlock_os_lock() {
  if (arm_read_debug_register(debug_base() + kDbgOslsr) & 2u)
    arm_write_debug_register(debug_base() + kDbgOslar, kOsLockUnlockKey);
}

}  // namespace kv::arm
