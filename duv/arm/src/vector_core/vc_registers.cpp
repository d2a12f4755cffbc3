// Register reads and writes by number, through the saved-register cache, and
// the write-back before the core runs.
#include <optional>
#include <string>

#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "vc_internal.h"

namespace kv::arm {

using namespace vc_detail;

namespace {

// Numbers 0 to 31 are the scalar registers, so a plain less-than against this constant picks them
// out in both read_register and write_register.
constexpr std::uint32_t kFlag = 32;
constexpr std::uint32_t kPc = 33;
constexpr std::uint32_t kWord40 = 40;
constexpr std::uint32_t kWord41 = 41;
// Elements are numbered vector by vector from here up to 2599, and the same number indexes the
// cache through vector_entry.
constexpr std::uint32_t kFirstElement = 1000;
constexpr std::uint32_t kFirstOverflow = 2600;
constexpr std::uint32_t kLastOverflow = 2799;
constexpr std::uint32_t kFirstCondition = 3000;
constexpr std::uint32_t kLastCondition = 3003;
constexpr std::uint32_t kStackPointer = 3004;
constexpr std::uint32_t kFirstStackEntry = 3010;
constexpr std::uint32_t kLastStackEntry = 3017;
// The write-back covers the flag (32) and the PC (33) as well as the scalar registers, because
// they share the scalar part of the cache.
constexpr std::uint32_t kLastScalarRestored = 33;
constexpr std::uint64_t kFlagToScalar1 = 0x8421000000000000;
constexpr std::uint64_t kScalar1ToFlag = 0x8010041B00000000;
constexpr std::uint64_t kOverflowToVector0 = 0x80000000402001DA;
constexpr std::uint64_t kVector0ToOverflow = 0x80000000410001DA;

struct Element {
  std::uint32_t vector;
  std::uint32_t cu;
};
// The stride is the largest CU count, not the device's own, so a number means the same element on
// every device: 1000 + kVectorCoreMaxCus is vector 1, CU 0. The number must be at least 1000, or
// the unsigned subtraction wraps.
Element element_of(std::uint32_t number) {
  return {(number - kFirstElement) / kVectorCoreMaxCus, (number - kFirstElement) % kVectorCoreMaxCus};
}
// CUs count from 0, so with corvu_num_cu at 4, CU 3 passes and CU 4 is refused.
bool device_has_cu(std::uint32_t cu) { return cu < current_core_settings().corvu_num_cu; }

// What the scans brought back, unless a transfer failed on the way.
template <typename Fetch>
std::optional<std::uint32_t> fetched(Fetch fetch) {
  // The watch has to exist before the fetch runs: its constructor clears the memory error flag, so
  // an error seen afterwards belongs to this fetch.
  const TransferWatch watch;
  const std::uint32_t value = fetch();
  if (watch.failed()) return std::nullopt;
  return value;
}

template <typename Fetch>
std::optional<std::uint32_t> cached_or_fetched(cached_register& entry, Fetch fetch) {
  // A dirty entry is valid too, so a read returns a value still waiting for the write-back, not
  // the older one in the core.
  if (entry.valid) return static_cast<std::uint32_t>(entry.value);
  const std::optional<std::uint32_t> value = fetched(fetch);
  // A failed fetch leaves the entry invalid, so the next read tries the core again instead of
  // returning a bad value.
  if (value) store_clean(entry, *value);
  return value;
}

std::optional<std::uint32_t> refused() {
  report_out_of_bounds();
  return std::nullopt;
}

std::optional<std::uint32_t> read_scalar_register(std::uint32_t n) {
  DebugLogScope trace("DARIVEZE: CORVU_READ_SCALAR_REGISTER(R" + hex_text(n, 2) + ")");
  return cached_or_fetched(scalar_entry(n), [n] { return read_scalar(n); });
}

std::optional<std::uint32_t> read_flag() {
  return cached_or_fetched(scalar_entry(kFlag), [] {
    // The flag can be read only by way of scalar register 1, which is zeroed first so that no old
    // bits mix with the result. The core's own value is lost here and comes back from the cache in
    // the write-back.
    write_scalar(1, 0);
    command(kFlagToScalar1);
    return read_scalar(1);
  });
}

std::optional<std::uint32_t> kept_word(std::uint32_t number) {
  const std::uint32_t core = current_core_settings().apu_core_num;
  // Words are kept for cores 0 and 1 only. A higher core number yields the value 0 as a successful
  // read, not a missing value.
  if (core > 1) return 0;
  const VectorCoreState& s = vc_state();
  return number == kWord40 ? s.word40[core] : s.word41[core];
}

std::optional<std::uint32_t> read_vector_element(std::uint32_t number) {
  const Element e = element_of(number);
  DebugLogScope trace("DARIVEZE: CORVU_READ_VECTOR_ELEMENT: vect(" + std::to_string(e.vector) + "), cu(" +
                      std::to_string(e.cu) + ")");
  // The CU is checked before the cache is looked at, so an element the device lacks is neither
  // scanned nor given a valid entry here.
  if (!device_has_cu(e.cu)) return refused();
  return cached_or_fetched(vector_entry(number), [e] { return std::uint32_t{read_element(e.vector, e.cu)}; });
}

// The flags reach the debugger through vector 0, under an empty condition stack.
std::optional<std::uint32_t> read_vector_overflow(std::uint32_t number) {
  const std::uint32_t cu = number - kFirstOverflow;
  DebugLogScope trace("DARIVEZE: CORVU_READ_VECTOR_OVERFLOW: cu(" + hex_text(cu, 4) + ")");
  if (!device_has_cu(cu)) return refused();
  return cached_or_fetched(vector_entry(number), [cu] {
    // The stack pointer is set to 0 only for the command and the element read, then put back, so
    // the debugged program's condition stack looks untouched. Vector 0 is overwritten in the core;
    // its saved copy is written back before the core runs.
    const std::uint32_t pointer = read_stack_pointer();
    set_stack_pointer(0);
    command(kOverflowToVector0);
    const std::uint16_t flag = read_element(0, cu);
    set_stack_pointer(pointer);
    return std::uint32_t{flag};
  });
}

std::optional<std::uint32_t> read_condition_register(std::uint32_t number) {
  const std::uint32_t k = number - kFirstCondition;
  DebugLogScope trace("DARIVEZE: CORVU_READ_VECTOR_CONDITION_REGISTER(vc" + hex_text(k, 2) + ")");
  // Condition registers, like the stack pointer and the stack entries, bypass the cache: each read
  // scans the core.
  return fetched([k] { return read_condition(k); });
}

std::optional<std::uint32_t> read_register(std::uint32_t number) {
  if (number < kFlag) return read_scalar_register(number);
  if (number == kFlag) return read_flag();
  if (number == kPc) return fetched([] { return CORVU_read_pc(); });
  // These two words come from memory values kept earlier, so reading them needs no scan.
  // write_register has no branch for them and returns false.
  if (number == kWord40 || number == kWord41) return kept_word(number);
  if (number >= kFirstElement && number < kFirstOverflow) return read_vector_element(number);
  if (number >= kFirstOverflow && number <= kLastOverflow) return read_vector_overflow(number);
  if (number >= kFirstCondition && number <= kLastCondition) return read_condition_register(number);
  if (number == kStackPointer) return fetched([] { return read_stack_pointer(); });
  if (number >= kFirstStackEntry && number <= kLastStackEntry)
    return fetched([number] { return read_stack_entry(number - kFirstStackEntry); });
  // Numbers in the gaps, such as 34 to 39 or 2800 to 2999, end here without the out-of-bounds
  // message that a missing CU gives.
  return std::nullopt;
}

// A valid entry takes the value until the write-back; otherwise it goes to the core now.
template <typename WriteNow>
void write_through_cache(cached_register& entry, std::uint32_t value, WriteNow write_now) {
  // The valid flag alone decides the path. The write-back relies on this: it clears the flag
  // first, so the same call that would only mark the entry dirty now reaches the core.
  if (entry.valid) {
    store_dirty(entry, value);
    return;
  }
  write_now(value);
  store_clean(entry, value);
}

void write_scalar_register(std::uint32_t n, std::uint32_t value) {
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_SCALAR_GPREGISTER(R" + hex_text(n, 2) + ",$" +
                      hex_text(value, 8) + ")");
  write_through_cache(scalar_entry(n), value, [n](std::uint32_t v) { write_scalar(n, v); });
}

void write_flag(std::uint32_t value) {
  // Only bit 0 is kept, in the cache as well as in the core: 3 is stored as 1, and 2 as 0.
  write_through_cache(scalar_entry(kFlag), value & 1u, [](std::uint32_t v) {
    write_scalar(1, v);
    command(kScalar1ToFlag);
  });
}

bool write_vector_element(std::uint32_t number, std::uint16_t value) {
  const Element e = element_of(number);
  if (!device_has_cu(e.cu)) {
    report_out_of_bounds();
    return false;
  }
  write_through_cache(vector_entry(number), value, [e](std::uint32_t v) {
    // The trace sits inside the lambda, so it is logged when the element really goes to the core,
    // not when the cache merely takes the value.
    DebugLogScope trace("DARIVEZE: CORVU_WRITE_VECTOR_ELEMENT(v" + std::to_string(e.vector) + "[" +
                        hex_text(e.cu, 2) + "],$" + hex_text(v, 4) + ")");
    write_element(e.vector, e.cu, static_cast<std::uint16_t>(v));
  });
  return true;
}

bool write_vector_overflow(std::uint32_t number, std::uint16_t value) {
  const std::uint32_t cu = number - kFirstOverflow;
  if (!device_has_cu(cu)) {
    report_out_of_bounds();
    return false;
  }
  write_through_cache(vector_entry(number), value, [cu](std::uint32_t v) {
    DebugLogScope trace("DARIVEZE: CORVU_WRITE_VECTOR_OVERFLOW: cu(" + hex_text(cu, 4) + ")");
    // Mirrors the read: under stack pointer 0 the value goes into vector 0 and the command moves
    // it on. The saved pointer must go back last, after the command has been issued.
    const std::uint32_t pointer = read_stack_pointer();
    set_stack_pointer(0);
    write_element(0, cu, static_cast<std::uint16_t>(v));
    command(kVector0ToOverflow);
    set_stack_pointer(pointer);
  });
  return true;
}

void write_condition_register(std::uint32_t number, std::uint32_t value) {
  const std::uint32_t k = number - kFirstCondition;
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_VECTOR_CONDITION_REGISTER(vc" + hex_text(k, 2) + ",$" +
                      hex_text(value, 8) + ")");
  write_condition(k, value);
}

void write_stack_pointer(std::uint32_t value) {
  DebugLogScope trace("DARIVEZE: CORVU_SET_VECTOR_CONDITION_STACK_POINTER(" + hex_text(value & 7u, 2));
  set_stack_pointer(value);
}

bool write_condition_stack_entry(std::uint32_t number, std::uint32_t value) {
  // Entry 0 of the stack can be read but not written; 3011 to 3017 are accepted as entries 1 to 7.
  if (number == kFirstStackEntry) {
    report_out_of_bounds();
    return false;
  }
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_VCS" + std::to_string(number - kFirstStackEntry));
  write_stack_entry(number - kFirstStackEntry, value);
  return true;
}

bool write_register(std::uint32_t number, std::uint32_t value) {
  if (number < kFlag) {
    write_scalar_register(number, value);
  } else if (number == kFlag) {
    write_flag(value);
  } else if (number == kPc) {
    // CORVU_write_pc takes no argument and sends current_pc(), so the new value must be set before
    // the call.
    set_current_pc(value);
    CORVU_write_pc();
  } else if (number >= kFirstElement && number < kFirstOverflow) {
    // Elements and overflow values are 16 bits wide, so higher bits are dropped: 0x12345 is
    // written as 0x2345.
    return write_vector_element(number, static_cast<std::uint16_t>(value));
  } else if (number >= kFirstOverflow && number <= kLastOverflow) {
    return write_vector_overflow(number, static_cast<std::uint16_t>(value));
  } else if (number >= kFirstCondition && number <= kLastCondition) {
    write_condition_register(number, value);
  } else if (number == kStackPointer) {
    write_stack_pointer(value);
  } else if (number >= kFirstStackEntry && number <= kLastStackEntry) {
    return write_condition_stack_entry(number, value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool CORVU_read_register(std::uint32_t number, std::uint32_t& value) {
  const std::optional<std::uint32_t> read = read_register(number);
  // On failure the caller's value becomes 0, so only the return value tells a failed read from a
  // register that holds 0.
  value = read.value_or(0);
  if (read) debug_log("RESULT=$" + hex_text(value, 8));
  return read.has_value();
}

bool CORVU_write_register(std::uint32_t number, std::uint32_t value) {
  if (!write_register(number, value)) return false;
  // The write-back loops also come through here, so the queue's fill is looked at after every
  // accepted write of a long run.
  flush_queue_if_nearly_full();
  return true;
}

// Vector entries first: the overflow write-back borrows vector 0, and the
// scalar writes borrow scalar register 1, which goes back last. Register 0 is
// never written back.
void CORVU_restore_core_registers() {
  DebugLogScope trace("DARIVEZE: CM_RESTORE_ALL_CORE_REGISTERS_QUEUED");
  // Clearing valid keeps value and dirty, and sends the writes below straight to the core. With
  // valid still set they would only be marked dirty again.
  for (std::uint32_t n = kFirstElement; n <= kLastStackEntry; ++n) vector_entry(n).valid = false;
  // Counting down from 3017 takes the overflow entries (2799 to 2600) before the elements and ends
  // with vector 0. The decrement in the test makes 1000 the last number handled.
  for (std::uint32_t n = kLastStackEntry + 1; n-- > kFirstElement;) {
    const cached_register& entry = vector_entry(n);
    if (entry.dirty) CORVU_write_register(n, static_cast<std::uint32_t>(entry.value));
  }
  for (std::uint32_t n = 0; n <= kLastScalarRestored; ++n) scalar_entry(n).valid = false;
  // The PC and the flag go first, since writing either one overwrites scalar register 1.
  for (std::uint32_t n = kLastScalarRestored; n >= 1; --n) {
    const cached_register& entry = scalar_entry(n);
    if (entry.dirty) CORVU_write_register(n, static_cast<std::uint32_t>(entry.value));
  }
  // The write-back leaves its entries valid and clean, yet the registers change once the core
  // runs. Emptying them makes the next halted test save the registers afresh.
  for (std::uint32_t n = 0; n <= kLastScalarRestored; ++n) scalar_entry(n) = cached_register{};
  for (std::uint32_t n = kFirstElement; n <= kLastStackEntry; ++n) vector_entry(n) = cached_register{};
}

}  // namespace kv::arm
