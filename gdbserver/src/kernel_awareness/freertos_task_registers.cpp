// A suspended task's registers, read from and written to the context its
// port saved on the task's stack; the registers a context does not hold come
// from the core.
#include "freertos_probe.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/register_access.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_registers.h"
#include "kv/gdbserver/target_words.h"

namespace kv::gdbserver {
namespace {

constexpr std::uint32_t kSp = 13;
constexpr std::uint32_t kXpsr = 16;
constexpr std::uint32_t kFpscr = 33;
constexpr std::uint32_t kFirstSingle = 64;
constexpr std::uint32_t kFirstUpperSingle = 80;
constexpr std::uint32_t kLastSingle = 95;

// r0..r3, r12, lr, pc, xPSR.
constexpr std::uint32_t kHardwareFrameBytes = 32;
// s0..s15, FPSCR and the reserved word after it.
constexpr std::uint32_t kHardwareFpuBytes = 72;
// s0..s15 take 16 * 4 = 64 bytes, so FPSCR comes right after them.
constexpr std::uint32_t kFpscrOffsetInFpuPart = 64;
// r4..r11, saved first (lowest) by both ports.
constexpr std::uint32_t kSoftwareRegistersBytes = 32;
// The word that stack alignment put above the hardware frame.
constexpr std::uint32_t kXpsrAlignmentBit = 1u << 9;
constexpr std::uint32_t kAlignmentWordBytes = 4;

// Bit 4 of EXC_RETURN is set when the hardware stacked the basic frame and clear when it stacked
// floating-point state as well: 0xFFFFFFFD has it set, 0xFFFFFFED has it clear.
constexpr std::uint32_t kExcReturnBasicFrame = 0x10;

bool fpu_register(std::uint32_t n) { return n == kFpscr || (n >= kFirstSingle && n <= kLastSingle); }

// Assembles a little-endian word. The cast to unsigned char keeps bytes of 0x80 and above from
// sign-extending into the higher bits. The caller keeps offset + 3 inside the block.
std::uint32_t word_at(const std::string& block, std::uint32_t offset) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(block[offset + i])) << (8 * i);
  return value;
}

}  // namespace

// Bytes from the saved stack top to the end of the context: 32 + 32 = 64 for the Armv6 layout, 36
// + 32 = 68 for Armv7F without floating-point state and 100 + 32 + 72 = 204 with it.
std::uint32_t SavedFrame::size() const {
  return exception_frame + kHardwareFrameBytes + (fpu_state ? kHardwareFpuBytes : 0);
}

// Offsets count from the saved stack top; with exception_frame at 36, pc (15) is at 36 + 20 + 4 =
// 60. SP (13) matches no case and comes back empty, because the context does not store it.
std::optional<std::uint32_t> SavedFrame::offset_of(std::uint32_t n) const {
  if (n <= 3) return exception_frame + 4 * n;
  if (n <= 11) return 4 * (n - 4);
  if (n == 12) return exception_frame + 16;
  if (n >= 14 && n <= kXpsr) return exception_frame + 20 + 4 * (n - 14);
  if (!fpu_state) return std::nullopt;
  const std::uint32_t fpu_part = exception_frame + kHardwareFrameBytes;
  if (n == kFpscr) return fpu_part + kFpscrOffsetInFpuPart;
  if (n >= kFirstSingle && n < kFirstUpperSingle) return fpu_part + 4 * (n - kFirstSingle);
  // s16..s31 lie between the EXC_RETURN word and the hardware frame, so s16 is at 32 + 4 = 36 and
  // s31 at 96.
  if (n >= kFirstUpperSingle && n <= kLastSingle)
    return kSoftwareRegistersBytes + 4 + 4 * (n - kFirstUpperSingle);
  return std::nullopt;
}

std::optional<SavedFrame> FreeRtosArmV6Probe::saved_frame(std::uint32_t) {
  return SavedFrame{kSoftwareRegistersBytes, false, false};
}

std::optional<SavedFrame> FreeRtosArmV7FProbe::saved_frame(std::uint32_t top) {
  const std::optional<std::uint32_t> exc_return = read_target_word(top + kSoftwareRegistersBytes);
  if (!exc_return) return std::nullopt;
  const bool fpu_state = (*exc_return & kExcReturnBasicFrame) == 0;
  constexpr std::uint32_t kWithExcReturn = kSoftwareRegistersBytes + 4;
  constexpr std::uint32_t kUpperSinglesBytes = 64;
  return SavedFrame{fpu_state ? kWithExcReturn + kUpperSinglesBytes : kWithExcReturn, fpu_state, true};
}

std::string FreeRtosProbe::read_thread_registers(std::uint32_t thread_id) {
  const auto failed = [] {
    write_message(MessageLevel::error, "ERROR Reading Registers");
    return std::string("E04");
  };
  // The thread id is the address of the task's control block, whose first word is the saved stack
  // top.
  const std::optional<std::uint32_t> top = read_target_word(thread_id);
  if (!top) return failed();
  const std::optional<SavedFrame> frame = saved_frame(*top);
  if (!frame) return failed();
  const std::optional<std::string> block = read_target_bytes(*top, frame->size());
  if (!block) return failed();
  const std::uint32_t xpsr = word_at(*block, *frame->offset_of(kXpsr));
  // The task's own SP lies above the whole context: top 0x20001000 with a 64-byte frame gives
  // 0x20001040, or 0x20001044 when xPSR records an alignment word.
  const std::uint32_t sp = *top + frame->size() + ((xpsr & kXpsrAlignmentBit) != 0 ? kAlignmentWordBytes : 0);
  std::string text;
  for (const RegisterSlot& slot : current_register_layout()) {
    const bool task_register =
        slot.access == RegisterAccess::plain && (slot.number <= kXpsr || fpu_register(slot.number));
    if (!task_register) {
      const std::optional<std::string> live = read_register_slot(slot);
      if (!live) return failed();
      text += *live;
      continue;
    }
    const std::optional<std::uint32_t> offset = frame->offset_of(slot.number);
    // A floating-point register the context lacks reads as 0, not as the core's value, which is
    // not this task's.
    const std::uint32_t value = slot.number == kSp ? sp : offset ? word_at(*block, *offset) : 0;
    text += little_endian_hex(value, slot.size);
  }
  return text;
}

bool FreeRtosProbe::write_thread_register(std::uint32_t thread_id, std::uint32_t number,
                                          std::uint32_t value) {
  // SP is derived from the stack top and the frame size, so a write to it is accepted and dropped.
  if (number == kSp) return true;
  const std::optional<std::uint32_t> top = read_target_word(thread_id);
  const std::optional<SavedFrame> frame = top ? saved_frame(*top) : std::nullopt;
  if (!frame) {
    write_message(MessageLevel::error, "ERROR Writing Registers");
    return false;
  }
  const std::optional<std::uint32_t> offset = frame->offset_of(number);
  // True accepts and drops a write to a floating-point register of a task that has no such state
  // saved; false lets the caller write the core's register.
  if (!offset) return frame->fpu_capable && fpu_register(number);
  if (write_target_word(*top + *offset, value)) return true;
  write_message(MessageLevel::error, "ERROR Writing Registers");
  return false;
}

}  // namespace kv::gdbserver
