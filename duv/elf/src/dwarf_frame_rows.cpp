// The call-frame instructions of an entry up to a target address, and the
// CFA of the row they give.
#include <vector>

#include "dwarf_byte_cursor.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/host_services.h"

namespace kv::elf {
namespace {

using detail::DwarfByteCursor;

// Runs call-frame instructions to learn how the CFA is computed at a code address. Only the CFA
// rule is tracked; instructions about saved registers are decoded just to pass their operands.
// frame_cfa asks frame_row, which picks the FDE covering the address and has
// run_frame_instructions execute it from the rule its CIE leaves. The outcome is stored in the
// entry and overwritten by the next run.
struct CfaRule {
  std::uint8_t kind = CFA_RULE_NONE;
  std::uint32_t reg = 0;
  std::int64_t offset = 0;
};

std::int64_t factored(std::int64_t value, std::int64_t factor) {
  // Multiplies unsigned because signed overflow is undefined; 2 times -8 still comes out as -16.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) * static_cast<std::uint64_t>(factor));
}

class FrameProgram {
 public:
  FrameProgram(const frame_CIE_FDE_type& entry, ByteOrder order, std::uint64_t location, CfaRule rule)
      : entry_(entry), code_(entry.instructions, order), location_(location), rule_(rule) {}

  // Runs until the row that covers the target, or the end of the
  // instructions; a cut-off instruction ends the run with the row so far.
  void run(std::uint64_t target) {
    while (!code_.at_end()) {
      const std::optional<std::uint64_t> next = step();
      if (code_.failed()) return;
      if (!next) continue;
      // A new location closes the current row. At 0x100 with the next row at 0x104, target 0x102
      // stops here and keeps the rule of 0x100.
      if (location_ <= target && target < *next) return;
      location_ = *next;
    }
  }

  std::uint64_t location() const { return location_; }
  const CfaRule& rule() const { return rule_; }
  bool has_expression() const { return has_expression_; }

 private:
  std::uint64_t advance(std::uint64_t delta) const {
    return location_ + entry_.code_alignment_factor * delta;
  }
  void set_rule(std::uint32_t reg, std::int64_t offset) { rule_ = {CFA_RULE_REGISTER_OFFSET, reg, offset}; }
  void skip_block() {
    has_expression_ = true;
    code_.skip(code_.uleb());
  }
  std::uint32_t reg() { return static_cast<std::uint32_t>(code_.uleb()); }
  // The new location when the instruction gives one.
  std::optional<std::uint64_t> step();

  const frame_CIE_FDE_type& entry_;
  DwarfByteCursor code_;
  std::uint64_t location_;
  CfaRule rule_;
  std::vector<CfaRule> remembered_;
  bool has_expression_ = false;
};

std::optional<std::uint64_t> FrameProgram::step() {
  const std::uint8_t code = code_.u8();
  // The top two bits select three instructions that carry an operand in the low six: 0x44 advances
  // by 4 code units.
  switch (code >> 6) {
    case 1:
      return advance(code & 0x3Fu);
    case 2:
      // The register number is in the opcode, so only the offset follows.
      code_.uleb();
      return std::nullopt;
    case 3:
      return std::nullopt;
    default:
      break;
  }
  const std::int64_t daf = entry_.data_alignment_factor;
  switch (code) {
    case 0x01:
      code_.skip(entry_.segment_size);
      return code_.fixed(entry_.address_size == 1 || entry_.address_size == 2 || entry_.address_size == 4 ||
                                 entry_.address_size == 8
                             ? entry_.address_size
                             : 0);
    case 0x02:
      return advance(code_.fixed(1));
    case 0x03:
      return advance(code_.fixed(2));
    case 0x04:
      return advance(code_.fixed(4));
    case 0x05:
    case 0x09:
    case 0x14:
      reg();
      code_.uleb();
      break;
    case 0x11:
    case 0x15:
      reg();
      code_.sleb();
      break;
    case 0x06:
    case 0x07:
    case 0x08:
      reg();
      break;
    case 0x0a:
      remembered_.push_back(rule_);
      break;
    case 0x0b:
      // A restore with nothing remembered leaves the rule as it is.
      if (!remembered_.empty()) {
        rule_ = remembered_.back();
        remembered_.pop_back();
      }
      break;
    case 0x0c: {
      // The register is read in its own statement because C++ does not fix the order of argument
      // evaluation, and both reads move the cursor.
      const std::uint32_t r = reg();
      set_rule(r, static_cast<std::int64_t>(code_.uleb()));
      break;
    }
    case 0x0d:
      // Only the register changes; the offset stays. The next case does the reverse.
      set_rule(reg(), rule_.offset);
      break;
    case 0x0e:
      set_rule(rule_.reg, static_cast<std::int64_t>(code_.uleb()));
      break;
    case 0x0f:
      rule_.kind = CFA_RULE_EXPRESSION;
      skip_block();
      break;
    case 0x10:
    case 0x16:
      reg();
      skip_block();
      break;
    case 0x12: {
      const std::uint32_t r = reg();
      // The operand is signed and scaled: -2 with a data alignment factor of -4 gives 8.
      set_rule(r, factored(code_.sleb(), daf));
      break;
    }
    case 0x13:
      set_rule(rule_.reg, factored(code_.sleb(), daf));
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

void CallFrameTable::run_frame_instructions(frame_CIE_FDE_type& entry, std::uint64_t target) {
  entry.evaluated = false;
  entry.has_expression = false;
  std::uint64_t start = 0;
  CfaRule rule;
  if (entry.is_fde && entry.cie_index < cie_table_.size()) {
    frame_CIE_FDE_type& cie = cie_table_[entry.cie_index];
    // The CIE must be run before its result is read below. The recursion ends there, since a CIE
    // does not enter this branch.
    if (!cie.evaluated || cie.has_expression) run_frame_instructions(cie, kAllFrameInstructions);
    start = entry.initial_location;
    rule = {cie.result.cfa_rule, cie.result.cfa_register, cie.result.cfa_offset};
  }
  FrameProgram program(entry, byte_order_, start, rule);
  program.run(target);
  entry.result = {program.location(), program.rule().kind, program.rule().reg, program.rule().offset};
  entry.evaluated = true;
  entry.has_expression = program.has_expression();
}

std::optional<frame_register_result_array_type> CallFrameTable::frame_row(std::uint64_t address) {
  for (frame_CIE_FDE_type& fde : fde_table_) {
    // Comparing the distance avoids an overflowing end address: start 0x100 and range 0x20 cover
    // up to 0x11F.
    if (address < fde.initial_location || address - fde.initial_location >= fde.address_range) continue;
    // The run at load went through all instructions, so the row for this address has to be worked
    // out anew.
    run_frame_instructions(fde, address);
    if (fde.result.row_location > address || fde.result.cfa_rule == CFA_RULE_NONE) return std::nullopt;
    return fde.result;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> CallFrameTable::frame_cfa(std::uint64_t address) {
  const std::optional<frame_register_result_array_type> row = frame_row(address);
  if (!row) return std::nullopt;
  if (row->cfa_rule == CFA_RULE_EXPRESSION) {
    write_status_line("Warning : Elf Expression not supported in Frame infomation");
    return std::nullopt;
  }
  // A negative offset works through unsigned wrap-around: 0x2000 with -16 gives 0x1FF0.
  return std::uint64_t{dbinfo::read_debug_register(row->cfa_register)} +
         static_cast<std::uint64_t>(row->cfa_offset);
}

}  // namespace kv::elf
