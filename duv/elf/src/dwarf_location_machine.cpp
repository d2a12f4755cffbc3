// The DWARF stack machine of 32-bit values.
#include <array>
#include <optional>

#include "dwarf_byte_cursor.h"
#include "dwarf_load_analysis.h"
#include "dwarf_placeless_locations.h"
#include "kv/current_core.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/debug_target_memory.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/dwarf_location.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf {
namespace {

using detail::DwarfByteCursor;
using Failure = ExpressionFailure;

// Pushes take fresh cells and never reuse one within an evaluation, so the
// push bound is also the depth bound and nothing is allocated per push.
class EvaluationStack {
 public:
  bool push(std::uint32_t value) {
    // pop() does not lower pushes_, so depth_ can never exceed it and this one test also keeps the
    // index below within the array.
    if (pushes_ == kMaxExpressionPushes) return false;
    ++pushes_;
    cells_[depth_++] = value;
    return true;
  }
  // at() and pop() check nothing themselves, so callers must ask here first; with an empty stack
  // their index would wrap.
  bool has(std::size_t count) const { return depth_ >= count; }
  // Depth 0 is the top.
  std::uint32_t& at(std::size_t depth) { return cells_[depth_ - 1 - depth]; }
  std::uint32_t pop() { return cells_[--depth_]; }
  // An expression that leaves nothing on the stack comes to 0, not to a failure.
  std::uint32_t top_or_zero() const { return depth_ == 0 ? 0 : cells_[depth_ - 1]; }

 private:
  std::array<std::uint32_t, kMaxExpressionPushes> cells_{};
  std::size_t depth_ = 0;
  std::size_t pushes_ = 0;
};

// Eight is accepted although cells hold 32 bits: all eight bytes are consumed and the low half is
// kept.
bool valid_address_size(std::uint32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// The wide reads answer 0 for memory they cannot read, so a 0 is only taken
// when every byte of it reads.
std::optional<std::uint32_t> read_target(std::uint32_t address, std::uint32_t size) {
  std::uint32_t value = 0;
  if (size == 1) {
    // Held in 16 bits so that the unreadable marker stays distinct from the byte values.
    const std::uint16_t byte = dbinfo::read_debug_byte(address);
    if (byte == dbinfo::kUnreadableByte) return std::nullopt;
    return byte;
  }
  value = size == 2 ? dbinfo::read_debug_word(address) : dbinfo::read_debug_long(address);
  if (value != 0) return value;
  for (std::uint32_t i = 0; i < size; ++i)
    if (dbinfo::read_debug_byte(address + i) == dbinfo::kUnreadableByte) return std::nullopt;
  return 0;
}

std::int32_t as_signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Arithmetic right shift, rounding toward minus infinity; 32 and more fill with the sign.
std::uint32_t shift_right_arithmetic(std::uint32_t value, std::uint32_t count) {
  const std::uint32_t sign_fill = (value & 0x80000000u) != 0 ? ~0u : 0u;
  // A count of 0 must leave before the last line, where 32 - count would be a shift by the full
  // width, which is undefined. For 0xFFFFFFF8 shifted by 1, 0x7FFFFFFC joined with 0x80000000
  // gives 0xFFFFFFFC, that is -8 becoming -4.
  if (count == 0) return value;
  if (count >= 32) return sign_fill;
  return value >> count | sign_fill << (32 - count);
}

// Runs one expression over one stack, either against the target or, with at_load_, only as far as
// it goes without registers and memory. Nothing resets the cursor, stack or failure, so an object
// serves a single run() or analyze().
class StackMachine {
 public:
  StackMachine(std::span<const std::uint8_t> bytes, std::uint8_t address_size, std::uint32_t frame_base,
               bool push_initial, bool at_load = false)
      : bytes_(bytes),
        code_(bytes, elf_reader().image.byte_order()),
        address_size_(address_size),
        frame_base_(frame_base),
        push_initial_(push_initial),
        at_load_(at_load) {}

  ExpressionResult run(std::uint32_t initial_value) {
    if (code_.size() > kMaxExpressionBytes) return {0, Failure::too_long};
    // Tested before any operation runs, so such an expression reports its own failure and no
    // target access is made for it.
    if (const auto placeless = detail::placeless_location(bytes_, address_size_)) return {0, *placeless};
    if (push_initial_) push(initial_value);
    std::size_t steps = 0;
    while (!stopped_ && failure_ == Failure::none && !code_.at_end()) {
      // Backward branches can loop for ever, so the operations are counted, not the bytes. Exactly
      // the limit is still allowed.
      if (++steps > kMaxExpressionSteps) return {0, Failure::step_limit};
      execute(code_.u8());
      // The cursor does not stop an operation whose operand is cut off; the operation finishes
      // with what it was given, and this check then discards the result. A failure already
      // recorded is kept.
      if (code_.failed() && failure_ == Failure::none) failure_ = Failure::operand_cut_off;
    }
    if (failure_ != Failure::none) return {0, failure_};
    return {stack_.top_or_zero(), Failure::none};
  }

  // A value or pieces are kept for run time, which says why they cannot be
  // read, rather than taken for an address or a register.
  detail::LoadAnalysis analyze() {
    // run() makes the same test but would report a failure, which the next check turns into
    // undetermined; asking here first keeps the expression for run time.
    if (detail::placeless_location(bytes_, address_size_)) return {detail::LoadOutcome::computed, 0, 0};
    const ExpressionResult result = run(0);
    // Failure outranks the recorded stop: 0x90 with its register number cut off has already set
    // register_variable, yet ends as undetermined.
    if (!result.ok()) return {detail::LoadOutcome::undetermined, 0, 0};
    if (load_stop_.outcome != detail::LoadOutcome::value) return load_stop_;
    return {detail::LoadOutcome::value, result.value, 0};
  }

 private:
  void fail(Failure failure) {
    // The first failure is kept, since later ones may only follow from it.
    if (failure_ == Failure::none) failure_ = failure;
  }
  void push(std::uint32_t value) {
    if (!stack_.push(value)) fail(Failure::too_many_pushes);
  }
  // Ends the run without a failure and makes this value the result, whatever lies below it on the
  // stack or after it in the bytes.
  void push_and_stop(std::uint32_t value) {
    push(value);
    stopped_ = true;
  }
  // Records the underflow itself, so callers need only skip their work when it answers false.
  bool need(std::size_t count) {
    if (stack_.has(count)) return true;
    fail(Failure::stack_underflow);
    return false;
  }
  // Negative operands become their two's complement and the unsigned additions wrap to the right
  // sum: 0x1000 plus -8, held as 0xFFFFFFF8, gives 0xFF8.
  std::uint32_t sleb32() { return static_cast<std::uint32_t>(code_.sleb()); }
  std::uint32_t uleb32() { return static_cast<std::uint32_t>(code_.uleb()); }

  void execute(std::uint8_t op);
  void constant(std::size_t size, bool is_signed);
  void dereference(std::uint32_t size);
  void binary(std::uint8_t op);
  void branch(bool taken);
  void frame_address();
  bool stopped_at_load(std::uint8_t op);

  std::span<const std::uint8_t> bytes_;
  DwarfByteCursor code_;
  EvaluationStack stack_;
  std::uint8_t address_size_;
  std::uint32_t frame_base_;
  // Also read by operation 0x91, which treats a frame base of 0 differently when this is set.
  bool push_initial_;
  bool at_load_;
  // Meaningful only after stopped_at_load() has answered true; until then analyze() takes the
  // stack's top as the result.
  detail::LoadAnalysis load_stop_{};
  bool stopped_ = false;
  Failure failure_ = Failure::none;
};

// At load there is no target: an operation that needs its registers or
// memory ends the analysis and says what the location is.
bool StackMachine::stopped_at_load(std::uint8_t op) {
  using detail::LoadOutcome;
  LoadOutcome outcome = LoadOutcome::value;
  std::uint32_t value = 0;
  std::uint32_t register_number = 0;
  if (op >= 0x50 && op <= 0x6f) {
    outcome = LoadOutcome::register_variable;
    // The register number is part of the opcode: 0x53 names register 3.
    register_number = op - 0x50u;
  } else if (op == 0x90) {
    outcome = LoadOutcome::register_variable;
    register_number = uleb32();
  } else if (op == 0x06 || (op >= 0x70 && op <= 0x8f) || op == 0x92 || op == 0x94) {
    // The operands are left unread because the run stops here; the caller stores the whole
    // expression and it is evaluated again from its first byte at run time.
    outcome = LoadOutcome::computed;
  } else if (op == 0x91) {
    outcome = LoadOutcome::frame_relative;
  } else if (op == 0x95) {
    outcome = LoadOutcome::other_address_space;
    value = stack_.top_or_zero();
  } else if (op == 0x9c) {
    outcome = LoadOutcome::undetermined;
  } else {
    // Constants, stack operations, arithmetic and branches run normally at load, which is how a
    // plain address comes out as a value.
    return false;
  }
  load_stop_ = {outcome, value, register_number};
  stopped_ = true;
  return true;
}

void StackMachine::constant(std::size_t size, bool is_signed) {
  const std::uint64_t raw = code_.fixed(size);
  // From four bytes up the low 32 bits fill the cell, so signed and unsigned readings are the
  // same.
  if (!is_signed || size >= 4) {
    push(static_cast<std::uint32_t>(raw));
    return;
  }
  const unsigned bits = static_cast<unsigned>(8 * size);
  const std::uint32_t sign = 1u << (bits - 1);
  const std::uint32_t value = static_cast<std::uint32_t>(raw);
  // Flipping the sign bit and subtracting it extends the sign: the byte 0xFE becomes 0x7E, and
  // less 0x80 that is 0xFFFFFFFE, or -2.
  push((value ^ sign) - sign);
}

void StackMachine::dereference(std::uint32_t size) {
  if (!need(1)) return;
  const std::uint32_t address = stack_.pop();
  // A cell holds 32 bits and read_target() works with 1, 2 or 4 bytes, so a size of 8 reads four
  // bytes at the address.
  const std::optional<std::uint32_t> value = read_target(address, size == 8 ? 4 : size);
  if (!value) return fail(Failure::unreadable_memory);
  push(*value);
}

void StackMachine::binary(std::uint8_t op) {
  if (!need(2)) return;
  // The value pushed last is the right operand: after 10 and then 3, operation 0x1c gives 7.
  const std::uint32_t top = stack_.pop();
  const std::uint32_t second = stack_.pop();
  const std::int32_t a = as_signed(second);
  const std::int32_t b = as_signed(top);
  switch (op) {
    case 0x1a:
      return push(second & top);
    case 0x1b:
    case 0x1d:
      // Both the quotient and the remainder are undefined in C++ for a zero divisor, so it ends
      // the evaluation as a failure.
      if (top == 0) return fail(Failure::division_by_zero);
      // INT_MIN / -1 wraps to INT_MIN with remainder 0.
      if (a == INT32_MIN && b == -1) return push(op == 0x1b ? second : 0);
      return push(static_cast<std::uint32_t>(op == 0x1b ? a / b : a % b));
    case 0x1c:
      return push(second - top);
    case 0x1e:
      return push(second * top);
    case 0x21:
      return push(second | top);
    case 0x22:
      return push(second + top);
    case 0x24:
      // These two shifts take the count modulo 32, so 33 shifts by 1, while the arithmetic shift
      // below turns 32 and more into pure sign fill.
      return push(second << (top % 32));
    case 0x25:
      return push(second >> (top % 32));
    case 0x26:
      return push(shift_right_arithmetic(second, top));
    case 0x27:
      return push(second ^ top);
    case 0x29:
      // The comparisons are signed and push 1 or 0: 0xFFFFFFFF counts as -1 and is less than 1.
      return push(a == b);
    case 0x2a:
      return push(a >= b);
    case 0x2b:
      return push(a > b);
    case 0x2c:
      return push(a <= b);
    case 0x2d:
      return push(a < b);
    default:
      // Only 0x2e arrives here, because execute() passes on just the opcodes it lists.
      return push(a != b);
  }
}

// The offset counts from the byte after the operand; landing on the end
// ends the expression, anywhere outside it is a failure.
void StackMachine::branch(bool taken) {
  // Read even when the branch is not taken, so that the cursor moves past the operand to the next
  // operation.
  const std::int16_t offset = static_cast<std::int16_t>(code_.fixed(2));
  if (!taken || code_.failed()) return;
  // The sum is signed and 64 bits wide so that a target before the start shows as negative: from
  // position 10, an offset of -10 lands on 0 and -11 fails.
  const std::int64_t target = static_cast<std::int64_t>(code_.position()) + offset;
  if (target < 0 || target > static_cast<std::int64_t>(code_.size())) return fail(Failure::branch_outside);
  code_.seek(static_cast<std::size_t>(target));
}

// The PC is read only when the core has call-frame information at all.
void StackMachine::frame_address() {
  if (frame_table_of_core(get_debug_info_core()) == nullptr) return fail(Failure::no_frame_address);
  const std::optional<std::uint64_t> cfa = current_frame_cfa(dbinfo::read_debug_pc());
  if (!cfa) return fail(Failure::no_frame_address);
  push(static_cast<std::uint32_t>(*cfa));
}

void StackMachine::execute(std::uint8_t op) {
  // Must come first: it catches the operations that read registers, memory or the PC, so none of
  // the target reads below run during a load.
  if (at_load_ && stopped_at_load(op)) return;
  if (op >= 0x30 && op <= 0x4f) return push(op - 0x30u);
  // 0x53 ends the expression with the contents of register 3, while 0x73 on the next line adds a
  // signed offset to them and lets the expression go on.
  if (op >= 0x50 && op <= 0x6f) return push_and_stop(dbinfo::read_debug_register(op - 0x50u));
  if (op >= 0x70 && op <= 0x8f) return push(dbinfo::read_debug_register(op - 0x70u) + sleb32());
  switch (op) {
    case 0x03:
      if (!valid_address_size(address_size_)) return fail(Failure::bad_address_size);
      return push(static_cast<std::uint32_t>(code_.fixed(address_size_)));
    case 0x06:
      if (!valid_address_size(address_size_)) return fail(Failure::bad_address_size);
      return dereference(address_size_);
    case 0x08:
      return constant(1, false);
    case 0x09:
      return constant(1, true);
    case 0x0a:
      return constant(2, false);
    case 0x0b:
      return constant(2, true);
    case 0x0c:
    case 0x0d:
      return constant(4, false);
    case 0x0e:
    case 0x0f:
      return constant(8, false);
    case 0x10:
      return push(uleb32());
    case 0x11:
      return push(sleb32());
    case 0x12:
      if (need(1)) push(stack_.at(0));
      return;
    case 0x13:
      if (need(1)) stack_.pop();
      return;
    case 0x14:
      if (need(2)) push(stack_.at(1));
      return;
    case 0x15: {
      const std::uint8_t depth = code_.u8();
      // Index 0 is the top itself, so an index needs one value more than its number: 2 needs three
      // values.
      if (need(std::size_t{depth} + 1)) push(stack_.at(depth));
      return;
    }
    case 0x16:
      if (need(2)) std::swap(stack_.at(0), stack_.at(1));
      return;
    case 0x17:
      if (need(3)) {
        // The top goes below the next two: A, B, C from the top down becomes B, C, A.
        const std::uint32_t top = stack_.at(0);
        stack_.at(0) = stack_.at(1);
        stack_.at(1) = stack_.at(2);
        stack_.at(2) = top;
      }
      return;
    case 0x19:
      // Negating as unsigned avoids signed overflow; 0x80000000 has no positive counterpart and
      // stays as it is.
      if (need(1) && as_signed(stack_.at(0)) <= 0) stack_.at(0) = 0u - stack_.at(0);
      return;
    case 0x1f:
      if (need(1)) stack_.at(0) = 0u - stack_.at(0);
      return;
    case 0x20:
      if (need(1)) stack_.at(0) = ~stack_.at(0);
      return;
    case 0x23: {
      const std::uint32_t addend = uleb32();
      if (need(1)) stack_.at(0) += addend;
      return;
    }
    case 0x1a:
    case 0x1b:
    case 0x1c:
    case 0x1d:
    case 0x1e:
    case 0x21:
    case 0x22:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x29:
    case 0x2a:
    case 0x2b:
    case 0x2c:
    case 0x2d:
    case 0x2e:
      return binary(op);
    case 0x28: {
      if (!need(1)) return;
      // The condition is popped before branch() reads the offset, and it is consumed whether or
      // not the branch is taken.
      return branch(stack_.pop() != 0);
    }
    case 0x2f:
      return branch(true);
    case 0x90:
      return push_and_stop(dbinfo::read_debug_register(uleb32()));
    case 0x91:
      // With an initial value pushed and no frame base, the expression ends at 0 instead of taking
      // the offset as an address.
      if (push_initial_ && frame_base_ == 0) return push_and_stop(0);
      return push(frame_base_ + sleb32());
    case 0x92: {
      // The register number precedes the offset in the bytes, and C++ does not fix the order in
      // which the operands of + are evaluated, so it is read in a statement of its own.
      const std::uint32_t reg = uleb32();
      return push(dbinfo::read_debug_register(reg) + sleb32());
    }
    case 0x94: {
      const std::uint8_t size = code_.u8();
      if (size == 1 || size == 2 || size == 4) return dereference(size);
      return;
    }
    case 0x96:
      return;
    case 0x9c:
      return frame_address();
    default:
      // The operand length of an opcode not listed is unknown, so the run cannot continue past it;
      // it ends with 0 and no failure.
      return push_and_stop(0);
  }
}

}  // namespace

// The texts are string literals, so callers may keep the pointer and must not free it. A value
// outside the enumeration falls through to the last return.
const char* describe_expression_failure(ExpressionFailure failure) {
  switch (failure) {
    case Failure::none:
      return "no failure";
    case Failure::too_long:
      return "the expression is longer than 4096 bytes";
    case Failure::bad_address_size:
      return "the address size is not 1, 2, 4 or 8";
    case Failure::operand_cut_off:
      return "an operand runs past the end of the expression";
    case Failure::stack_underflow:
      return "an operation takes more values than the stack holds";
    case Failure::too_many_pushes:
      return "the expression pushes more than 1000 values";
    case Failure::branch_outside:
      return "a branch leaves the expression";
    case Failure::step_limit:
      return "the expression runs more than 65536 operations";
    case Failure::unreadable_memory:
      return "target memory cannot be read";
    case Failure::division_by_zero:
      return "division by zero";
    case Failure::no_frame_address:
      return "no call-frame address for the PC";
    case Failure::value_not_in_memory:
      return "the variable has a value here but no place in memory or a register";
    case Failure::split_into_pieces:
      return "the variable is split into pieces in several places";
  }
  return "unknown failure";
}

ExpressionResult evaluate_dwarf_expression(std::span<const std::uint8_t> bytes, std::uint8_t address_size,
                                           std::uint32_t frame_base, bool push_initial,
                                           std::uint32_t initial_value) {
  return StackMachine(bytes, address_size, frame_base, push_initial).run(initial_value);
}

detail::LoadAnalysis analyze_expression_at_load(std::span<const std::uint8_t> bytes,
                                                std::uint8_t address_size) {
  // A frame base of 0 is enough because operation 0x91 stops the analysis before the frame base is
  // used.
  return StackMachine(bytes, address_size, 0, false, true).analyze();
}

}  // namespace kv::elf
