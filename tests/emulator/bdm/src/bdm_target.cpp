// The BDC command set: how many operand bytes each command takes, whether
// it needs active background mode, and what it does.
#include "kvemu/bdm/bdm_target.h"
#include "wire_words.h"

namespace kvemu::bdm {
namespace {

using wire::word_at;

// One row of the table execute() checks a command against; operands leaves out the code byte
// itself.
struct CommandShape {
  std::uint8_t code;
  std::size_t operands;
  bool needs_background;
};

constexpr CommandShape kCommandShapes[] = {
    {kBackground, 0, false},
    {kAcknowledgeEnable, 0, false},
    {kAcknowledgeDisable, 0, false},
    {kReadStatus, 0, false},
    {kWriteControl, 1, false},
    {kReadByte, 2, false},
    {kReadByteWithStatus, 2, false},
    {kReadLast, 0, false},
    {kWriteByte, 3, false},
    {kWriteByteWithStatus, 3, false},
    {kReadBreakpoint, 0, false},
    {kWriteBreakpoint, 2, false},
    {kGo, 0, true},
    {kTrace1, 0, true},
    {kTagGo, 0, true},
    {kReadA, 0, true},
    {kReadCcr, 0, true},
    {kReadPc, 0, true},
    {kReadHx, 0, true},
    {kReadSp, 0, true},
    {kReadNext, 0, true},
    {kReadNextWithStatus, 0, true},
    {kWriteA, 1, true},
    {kWriteCcr, 1, true},
    {kWritePc, 2, true},
    {kWriteHx, 2, true},
    {kWriteSp, 2, true},
    {kWriteNext, 1, true},
    {kWriteNextWithStatus, 1, true},
};

// The bits WRITE_CONTROL may change; the others report the target's state.
constexpr std::uint8_t kWritableControlBits =
    kBdcEnable | kBdcBreakpointEnable | kBdcForceTag | kBdcClockSelect;

// Returns null for a code outside the table, which execute() turns into no answer.
const CommandShape* shape_of(std::uint8_t code) {
  for (const CommandShape& shape : kCommandShapes)
    if (shape.code == code) return &shape;
  return nullptr;
}

std::vector<std::uint8_t> word_reply(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

}  // namespace

// Fills memory with a pattern that depends on both address bytes, so neighbouring cells and pages
// differ: 0x1003 holds (0x03 ^ 0x10) + 1 = 0x14. The sum is cut to a byte, so 0x00FF holds 0.
BdmTarget::BdmTarget() {
  for (std::size_t address = 0; address < memory_.size(); ++address)
    memory_[address] = static_cast<std::uint8_t>((address ^ address >> 8) + 1);
}

// Memory and the configured responses survive a reset; the registers, the breakpoint and the
// status do not, and a hang ends.
void BdmTarget::reset(bool into_background) {
  ++resets_;
  hung_ = false;
  registers_ = CpuRegisters{};
  // The start address comes from the top two bytes of memory, high byte first: 0x80 and 0x10 give
  // 0x8010. It must follow the clearing of the registers, which would otherwise wipe it.
  registers_.pc = static_cast<std::uint16_t>(memory_[0xFFFE] << 8 | memory_[0xFFFF]);
  breakpoint_ = 0;
  // A reset outside background leaves the enable bit clear too, so kBackground has no effect until
  // kWriteControl sets it.
  status_ = into_background ? static_cast<std::uint8_t>(kBdcEnable | kBdcActive) : 0;
}

// Background is entered only if the line is held low and the target is set to heed the pin; either
// one missing gives a normal reset.
void BdmTarget::pull_reset_line(bool background_line_low) {
  if (powered_ && responses_.reset_line) reset(background_line_low && responses_.background_pin);
}

void BdmTarget::switch_power(bool on, bool background_line_low) {
  // Switching to the present state is ignored, so a repeated "on" causes no second reset.
  if (!responses_.power_switch || on == powered_) return;
  powered_ = on;
  if (on) reset(background_line_low && responses_.background_pin);
}

// The pulse lasts 128 BDC clock cycles, 32 us at 4 MHz. A clock of 0 counts as no pulse, which
// also keeps it out of the division.
std::optional<double> BdmTarget::sync_pulse_seconds() const {
  constexpr double kSyncPulseCycles = 128;
  if (!answers()) return std::nullopt;
  const std::uint32_t clock = bdc_clock_hz();
  if (clock == 0) return std::nullopt;
  return kSyncPulseCycles / clock;
}

// The single entry for commands: a command is checked in full before it is recorded or changes
// anything, so commands_ holds accepted ones only.
std::optional<std::vector<std::uint8_t>> BdmTarget::execute(std::span<const std::uint8_t> command) {
  if (command.empty() || !answers()) return std::nullopt;
  const CommandShape* shape = shape_of(command[0]);
  // The handlers index their operands without checking, so the length must match exactly:
  // kReadByte takes three bytes in all.
  if (shape == nullptr || command.size() != 1 + shape->operands) return std::nullopt;
  if (shape->needs_background && !in_background()) return std::nullopt;
  commands_.emplace_back(command.begin(), command.end());
  const auto operands = command.subspan(1);
  return shape->needs_background ? active_background(command[0], operands)
                                 : non_intrusive(command[0], operands);
}

// Remembers the address as well, because kReadLast reads that cell again.
std::uint8_t BdmTarget::read_at(std::uint16_t address) {
  last_address_ = address;
  return memory_[address];
}

void BdmTarget::write_at(std::uint16_t address, std::uint8_t value) {
  last_address_ = address;
  memory_[address] = value;
}

// Handles the codes whose table row does not need background. The default branch takes whatever
// has no case here, so a new row of this kind needs its own case.
BdmTarget::Reply BdmTarget::non_intrusive(std::uint8_t code, std::span<const std::uint8_t> operands) {
  switch (code) {
    case kBackground:
      // The command is answered even while the BDC is disabled; it just does not enter background.
      if (status_ & kBdcEnable) status_ |= kBdcActive;
      return std::vector<std::uint8_t>{};
    case kAcknowledgeEnable:
    case kAcknowledgeDisable:
      acknowledge_enabled_ = code == kAcknowledgeEnable;
      return std::vector<std::uint8_t>{};
    case kReadStatus:
      return std::vector<std::uint8_t>{status_};
    case kWriteControl:
      // Bits outside the mask keep their value: status 0xC0 with operand 0xFF becomes 0xF8, and a
      // 0 operand cannot clear the active bit.
      status_ =
          static_cast<std::uint8_t>((status_ & ~kWritableControlBits) | (operands[0] & kWritableControlBits));
      return std::vector<std::uint8_t>{};
    case kReadByte:
      return std::vector<std::uint8_t>{read_at(word_at(operands))};
    case kReadByteWithStatus: {
      const std::uint8_t value = read_at(word_at(operands));
      return std::vector<std::uint8_t>{status_, value};
    }
    case kReadLast:
      return std::vector<std::uint8_t>{status_, memory_[last_address_]};
    case kWriteByte:
      write_at(word_at(operands), operands[2]);
      // The byte is stored first and stays in memory, since a reset leaves memory alone.
      if (word_at(operands) == kBackgroundResetRegister && operands[2] == 1 && responses_.background_write)
        reset(true);
      return std::vector<std::uint8_t>{};
    case kWriteByteWithStatus:
      write_at(word_at(operands), operands[2]);
      return std::vector<std::uint8_t>{status_};
    case kReadBreakpoint:
      return word_reply(breakpoint_);
    default:  // kWriteBreakpoint
      breakpoint_ = word_at(operands);
      return std::vector<std::uint8_t>{};
  }
}

// Reached only while background is active. The default branch stands for the one remaining code,
// so new rows in this group need a case too.
BdmTarget::Reply BdmTarget::active_background(std::uint8_t code, std::span<const std::uint8_t> operands) {
  CpuRegisters& r = registers_;
  switch (code) {
    case kGo:
    case kTagGo:
      // From here on commands of this group are refused until background is entered again.
      status_ = static_cast<std::uint8_t>(status_ & ~kBdcActive);
      return std::vector<std::uint8_t>{};
    case kTrace1:
      // Only counts the step; PC and the other registers stay as they are.
      ++steps_;
      return std::vector<std::uint8_t>{};
    case kReadA:
      return std::vector<std::uint8_t>{r.a};
    case kReadCcr:
      return std::vector<std::uint8_t>{r.ccr};
    case kReadPc:
      return word_reply(r.pc);
    case kReadHx:
      return word_reply(r.hx);
    case kReadSp:
      return word_reply(r.sp);
    case kReadNext:
      // HX advances before the access: with HX at 0x1233 the byte comes from 0x1234, and HX stays
      // there.
      return std::vector<std::uint8_t>{read_at(++r.hx)};
    case kReadNextWithStatus: {
      const std::uint8_t value = read_at(++r.hx);
      return std::vector<std::uint8_t>{status_, value};
    }
    case kWriteA:
      r.a = operands[0];
      return std::vector<std::uint8_t>{};
    case kWriteCcr:
      r.ccr = operands[0];
      return std::vector<std::uint8_t>{};
    case kWritePc:
      r.pc = word_at(operands);
      return std::vector<std::uint8_t>{};
    case kWriteHx:
      r.hx = word_at(operands);
      return std::vector<std::uint8_t>{};
    case kWriteSp:
      r.sp = word_at(operands);
      return std::vector<std::uint8_t>{};
    case kWriteNext:
      write_at(++r.hx, operands[0]);
      return std::vector<std::uint8_t>{};
    default:  // kWriteNextWithStatus
      write_at(++r.hx, operands[0]);
      return std::vector<std::uint8_t>{status_};
  }
}

}  // namespace kvemu::bdm
