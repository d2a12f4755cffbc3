// Each command is a base value plus its operands, each operand multiplied by
// its own place value (the debug interface's own table):
//
//   0x8000002E00000000 + n << 47          data register := scalar n
//   0x8000002D00000000 + n << 52          scalar n := data register
//   0x8421000000000000                    scalar 1 |= flag
//   0x8010041B00000000                    flag := bit 0 of scalar 1
//   0x9610000000000000                    PC := scalar 1
//   0x800000004010039A + v << 17 + c << 10   scalar 1 := element (v, c)
//   0x800000004C004002 + v · 0x480000 + c · 8  element (v, c) := scalar 1 (low 16 bits)
//   0x80000000402001DA                    vector 0 := overflow flags, every CU
//   0x80000000410001DA                    overflow flags := bit 0 of vector 0, every CU
//   0x8000000054100098 + k << 7 + u << 18    scalar 1 := condition register k of unit u
//   0x80000000540080A0 + k << 16 + u << 12   condition register k of unit u := scalar 1
//   0x8000000040100388                    scalar 1 := condition stack pointer
//   0x8000000040000390 + p << 19          stack pointer := p (0..7)
//   0x80000000402805D8                    condition register 0 := stack entry at the pointer
//   0x80000000400002C8                    push: pointer + 1, then that entry := condition register 0
//   0x8000000040000378                    pop: pointer − 1
//
// The pointer wraps within the eight entries. A unit number other than the
// model's does not match, nor does a CU beyond the model's count.
#include "debug_commands.h"

#include <optional>

namespace kvemu::vector_core {
namespace {

constexpr std::uint64_t kScalarToData = 0x8000002E00000000;
constexpr std::uint64_t kDataToScalar = 0x8000002D00000000;
constexpr std::uint64_t kFlagToScalar1 = 0x8421000000000000;
constexpr std::uint64_t kScalar1ToFlag = 0x8010041B00000000;
constexpr std::uint64_t kScalar1ToPc = 0x9610000000000000;
constexpr std::uint64_t kElementToScalar1 = 0x800000004010039A;
constexpr std::uint64_t kScalar1ToElement = 0x800000004C004002;
constexpr std::uint64_t kOverflowToVector0 = 0x80000000402001DA;
constexpr std::uint64_t kVector0ToOverflow = 0x80000000410001DA;
constexpr std::uint64_t kConditionToScalar1 = 0x8000000054100098;
constexpr std::uint64_t kScalar1ToCondition = 0x80000000540080A0;
constexpr std::uint64_t kStackPointerToScalar1 = 0x8000000040100388;
constexpr std::uint64_t kSetStackPointer = 0x8000000040000390;
constexpr std::uint64_t kStackEntryToCondition0 = 0x80000000402805D8;
constexpr std::uint64_t kPushCondition0 = 0x80000000400002C8;
constexpr std::uint64_t kPop = 0x8000000040000378;

constexpr std::uint64_t kElementWriteVectorPlace = 0x480000;
constexpr std::uint64_t kConditionWriteUnitPlace = 0x1000;

struct Operands {
  unsigned first = 0;
  unsigned second = 0;
};

// command = base + operand << shift, operand < limit.
std::optional<unsigned> shifted_operand(std::uint64_t command, std::uint64_t base, unsigned shift,
                                        unsigned limit) {
  const std::uint64_t d = command - base;
  const std::uint64_t operand = d >> shift;
  if ((operand << shift) != d || operand >= limit) return {};
  return static_cast<unsigned>(operand);
}

std::optional<Operands> element_read(std::uint64_t command, unsigned cu_count) {
  const std::uint64_t d = command - kElementToScalar1;
  const std::uint64_t v = d >> 17;
  const std::uint64_t cu = (d >> 10) & 0x7F;
  if ((v << 17) + (cu << 10) != d || v >= kVectors || cu >= cu_count) return {};
  return Operands{static_cast<unsigned>(v), static_cast<unsigned>(cu)};
}

std::optional<Operands> element_write(std::uint64_t command, unsigned cu_count) {
  const std::uint64_t d = command - kScalar1ToElement;
  const std::uint64_t v = d / kElementWriteVectorPlace;
  const std::uint64_t rest = d % kElementWriteVectorPlace;
  if (v >= kVectors || rest % 8 != 0 || rest / 8 >= cu_count) return {};
  return Operands{static_cast<unsigned>(v), static_cast<unsigned>(rest / 8)};
}

std::optional<unsigned> condition_read(std::uint64_t command, std::uint8_t unit) {
  const std::uint64_t d = command - kConditionToScalar1;
  const std::uint64_t k = (d >> 7) & 0x7FF;
  const std::uint64_t u = d >> 18;
  if ((k << 7) + (u << 18) != d || k >= kConditionRegisters || u != unit) return {};
  return static_cast<unsigned>(k);
}

// The unit and register operands overlap; the model knows its own unit.
std::optional<unsigned> condition_write(std::uint64_t command, std::uint8_t unit) {
  const std::uint64_t d = command - kScalar1ToCondition;
  if (d % kConditionWriteUnitPlace != 0) return {};
  const std::uint64_t places = d / kConditionWriteUnitPlace;
  if (places < unit || (places - unit) % 16 != 0 || (places - unit) / 16 >= kConditionRegisters) return {};
  return static_cast<unsigned>((places - unit) / 16);
}

std::uint32_t scalar(const CoreState& core, unsigned n) { return n == 0 ? 0 : core.scalar[n]; }
void set_scalar(CoreState& core, unsigned n, std::uint32_t value) {
  if (n != 0) core.scalar[n] = value;
}

bool apply_exact(CoreState& core, std::uint64_t command) {
  switch (command) {
    case kFlagToScalar1:
      core.scalar[1] |= core.flag ? 1u : 0u;
      return true;
    case kScalar1ToFlag:
      core.flag = (core.scalar[1] & 1u) != 0;
      return true;
    case kScalar1ToPc:
      core.pc = core.scalar[1];
      return true;
    case kOverflowToVector0:
      for (std::size_t cu = 0; cu < core.overflow.size(); ++cu) core.elements[0][cu] = core.overflow[cu];
      return true;
    case kVector0ToOverflow:
      for (std::size_t cu = 0; cu < core.overflow.size(); ++cu) core.overflow[cu] = core.elements[0][cu] & 1u;
      return true;
    case kStackPointerToScalar1:
      core.scalar[1] = core.stack_pointer;
      return true;
    case kStackEntryToCondition0:
      core.condition[0] = core.condition_stack[core.stack_pointer];
      return true;
    case kPushCondition0:
      core.stack_pointer = static_cast<std::uint8_t>((core.stack_pointer + 1) % kConditionStackEntries);
      core.condition_stack[core.stack_pointer] = core.condition[0];
      return true;
    case kPop:
      core.stack_pointer = static_cast<std::uint8_t>((core.stack_pointer + kConditionStackEntries - 1) %
                                                     kConditionStackEntries);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool apply_debug_command(CoreState& core, const VectorCoreConfig& config, std::uint64_t command) {
  if (apply_exact(core, command)) return true;
  if (const auto n = shifted_operand(command, kScalarToData, 47, kScalarRegisters)) {
    core.data = scalar(core, *n);
    return true;
  }
  if (const auto n = shifted_operand(command, kDataToScalar, 52, kScalarRegisters)) {
    set_scalar(core, *n, core.data);
    return true;
  }
  if (const auto p = shifted_operand(command, kSetStackPointer, 19, kConditionStackEntries)) {
    core.stack_pointer = static_cast<std::uint8_t>(*p);
    return true;
  }
  if (const auto e = element_read(command, config.cu_count)) {
    core.scalar[1] = core.elements[e->first][e->second];
    return true;
  }
  if (const auto e = element_write(command, config.cu_count)) {
    core.elements[e->first][e->second] = static_cast<std::uint16_t>(core.scalar[1]);
    return true;
  }
  if (const auto k = condition_read(command, config.vector_unit)) {
    core.scalar[1] = core.condition[*k];
    return true;
  }
  if (const auto k = condition_write(command, config.vector_unit)) {
    core.condition[*k] = core.scalar[1];
    return true;
  }
  return false;
}

}  // namespace kvemu::vector_core
