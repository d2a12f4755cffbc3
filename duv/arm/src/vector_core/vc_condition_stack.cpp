// Vector elements, the condition registers and the condition stack, reached
// by debug commands through scalar register 1 and condition register 0.
#include "vc_internal.h"

namespace kv::arm::vc_detail {
namespace {

constexpr std::uint64_t kElementToScalar1 = 0x800000004010039A;
constexpr std::uint64_t kScalar1ToElement = 0x800000004C004002;
// One step adds the vector number at bit 19 and at bit 22 at once, since 0x480000 is both bits
// together.
constexpr std::uint64_t kElementWriteVectorStep = 0x480000;
constexpr std::uint64_t kElementWriteCuStep = 8;
constexpr std::uint64_t kConditionToScalar1 = 0x8000000054100098;
constexpr std::uint64_t kScalar1ToCondition = 0x80000000540080A0;
constexpr std::uint64_t kStackPointerToScalar1 = 0x8000000040100388;
constexpr std::uint64_t kSetStackPointer = 0x8000000040000390;
constexpr std::uint64_t kStackEntryToCondition0 = 0x80000000402805D8;
constexpr std::uint64_t kPushCondition0 = 0x80000000400002C8;
constexpr std::uint64_t kPopCondition = 0x8000000040000378;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
constexpr std::uint32_t kStackEntries = 8;

// Widened to 64 bits before the sum, because the result is shifted and added into a 64-bit
// command.
std::uint64_t physical_cu(std::uint32_t cu) {
  return std::uint64_t{cu} + current_core_settings().corvu_cu_lo;
}
std::uint64_t vector_unit() { return current_core_settings().vu_value; }

// Overwrites condition register 0 and the stack pointer, so callers save both beforehand.
void read_entry_into_condition0(std::uint32_t entry) {
  set_stack_pointer(entry);
  command(kStackEntryToCondition0);
}

}  // namespace

// With corvu_cu_lo 0, vector 2 and CU 3 add 0x40000 and 0xC00, which gives 0x8000000040140F9A.
std::uint64_t element_read_command(std::uint32_t vector, std::uint32_t cu) {
  return kElementToScalar1 + (std::uint64_t{vector} << 17) + (physical_cu(cu) << 10);
}

std::uint64_t element_write_command(std::uint32_t vector, std::uint32_t cu) {
  return kScalar1ToElement + vector * kElementWriteVectorStep + physical_cu(cu) * kElementWriteCuStep;
}

// The element passes through scalar register 1, whose former value is lost; the bits above 16 are
// cut off.
std::uint16_t read_element(std::uint32_t vector, std::uint32_t cu) {
  command(element_read_command(vector, cu));
  return static_cast<std::uint16_t>(read_scalar(1));
}

void write_element(std::uint32_t vector, std::uint32_t cu, std::uint16_t value) {
  // Scalar register 1 must hold the value before the command copies it into the element.
  write_scalar(1, value);
  command(element_write_command(vector, cu));
}

// The register number sits at bit 7 and the vector unit at bit 18 here, but at bits 16 and 12 in
// the write command.
std::uint32_t read_condition(std::uint32_t k) {
  command(kConditionToScalar1 + (std::uint64_t{k} << 7) + (vector_unit() << 18));
  return read_scalar(1);
}

void write_condition(std::uint32_t k, std::uint32_t value) {
  write_scalar(1, value);
  command(kScalar1ToCondition + (std::uint64_t{k} << 16) + (vector_unit() << 12));
}

std::uint32_t read_stack_pointer() {
  command(kStackPointerToScalar1);
  return read_scalar(1);
}

void set_stack_pointer(std::uint32_t pointer) {
  // The mask keeps the pointer in its three-bit field: 5 adds 0x280000, and 8 wraps to 0 rather
  // than spilling into the next bits.
  command(kSetStackPointer + (std::uint64_t{pointer & 7u} << 19));
}

std::uint32_t read_stack_entry(std::uint32_t entry) {
  const std::uint32_t pointer = read_stack_pointer() & 0xFFu;
  const std::uint32_t saved = read_condition(0);
  read_entry_into_condition0(entry);
  const std::uint32_t value = read_condition(0);
  // Reading went through condition register 0 and moved the pointer, so both get their saved
  // values back. Scalar register 1 is not restored.
  write_condition(0, saved);
  set_stack_pointer(pointer);
  return value;
}

// The write goes through pushes: entry k is pushed from entry k - 1, and the
// entries down to the nearest all-ones one are read first and pushed again
// after the new value.
void write_stack_entry(std::uint32_t entry, std::uint32_t value) {
  const std::uint32_t pointer = read_stack_pointer() & 0xFFu;
  const std::uint32_t saved = read_condition(0);
  // Entry must be at least 1, as top is unsigned and would wrap for 0.
  const std::uint32_t top = entry - 1;
  std::uint32_t kept[kStackEntries] = {};
  std::uint32_t first = 0;
  // Counts down to 0 inclusive without letting the unsigned index wrap. For entry 4 it reads 3, 2,
  // 1 and stops early at an all-ones entry; if none is found, first stays 0.
  for (std::uint32_t i = top + 1; i-- > 0;) {
    read_entry_into_condition0(i);
    kept[i] = read_condition(0);
    if (kept[i] == kAllOnes) {
      first = i;
      break;
    }
  }
  const bool only_entry_one = first == 0 && top == 0;
  if (!only_entry_one) {
    // Runs upward from just above first. With entry 4 and first 1 it pops at pointers 2 and 3.
    for (std::uint32_t j = first + 1; j <= top; ++j) {
      set_stack_pointer(j);
      command(kPopCondition);
      command(kStackEntryToCondition0);
    }
  }
  // The pop loop moved the pointer, so it is set to top again before the new value is put in
  // condition register 0 and pushed.
  read_entry_into_condition0(top);
  write_condition(0, value);
  command(kPushCondition0);
  if (!only_entry_one) {
    // Runs downward from top - 1 to first: with top 3 and first 1 it pushes kept[2] at pointer 2,
    // then kept[1] at pointer 1. For entry 1 there is nothing to repeat.
    for (std::uint32_t j = top; j-- > first;) {
      set_stack_pointer(j);
      write_condition(0, kept[j]);
      command(kPushCondition0);
    }
  }
  write_condition(0, saved);
  set_stack_pointer(pointer);
}

}  // namespace kv::arm::vc_detail
