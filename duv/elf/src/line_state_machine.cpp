// The line-number state machine: one row for every copy and special opcode
// whose line is not 0, each a line record of the database. With the debug
// text on, every opcode writes one line and every row the registers.
#include <string>

#include "dwarf_refusal.h"
#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/line_program.h"
#include "kv/kstring.h"
#include "line_program_steps.h"
#include "line_registers.h"

namespace kv::elf::detail {
namespace {

// Runs the opcodes of one program and stores address, file number and line of each accepted row
// with PUT_DEBUG_LINE. run reads an opcode and hands it to special, extended or standard, which
// read their operands from the shared image and update the registers; copy and special opcodes
// finish in end_row. The registers carry over from opcode to opcode until an end of sequence
// resets them. Failures to store leave as DwarfRefusal, while unknown opcodes are skipped.
void trace(const std::string& text) {
  if (dbinfo::debugtext_on()) dbinfo::debugtext_writeln(text);
}

// The text is built only while the trace is on: a program has an opcode for every few instructions.
template <typename Text>
void trace_lazily(Text text) {
  if (dbinfo::debugtext_on()) dbinfo::debugtext_writeln(text());
}

// value is a callable, so its text too is built only while the trace is on. Calls that show a
// register come after its change and print the new value.
template <typename Value>
void trace_standard(const char* name, Value value) {
  trace_lazily([&] { return std::string("Standard Opcode : ") + name + " : " + value(); });
}

std::string hex_short(std::uint64_t value) { return std::string(hex_int64_short(value).view()); }

constexpr std::uint8_t kSetPrologueEnd = 10;
constexpr std::uint8_t kSetEpilogueBegin = 11;
constexpr std::uint8_t kSetIsa = 12;

std::int32_t advanced_line(std::int32_t line, std::int64_t step) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(line) + static_cast<std::uint32_t>(step));
}

class LineStateMachine {
 public:
  LineStateMachine(ElfReader& reader, std::uint32_t unit, state_register_header_type& header)
      : reader_(reader), file_(reader.image), unit_(unit), h_(header) {
    reset();
  }

  void run(std::uint32_t end) {
    while (static_cast<std::uint32_t>(file_.position()) < end) {
      const std::uint8_t opcode = read_u8(file_);
      // This test has to come first: with an opcode base of 4, opcode 5 is special and not
      // DW_LNS_set_column. The header reader refuses base 0, so opcode 0 always reaches extended.
      if (opcode >= h_.srh_opcode_base)
        special(opcode);
      else if (opcode == DW_LNS_extended)
        extended(end);
      else
        standard(opcode);
      if (stopped_) return;
    }
  }

 private:
  void reset() {
    r_ = {};
    r_.is_stmt = h_.srh_default_is_stmt != 0;
  }

  // A file number outside the program's list names no source: its rows are left out.
  void add_row() {
    if (r_.line == 0) return;
    if (r_.file == 0 || r_.file > h_.srh_kelvane_internal_file_number.size()) {
      trace("Line row at $" + std::string(hex_long(r_.address).view()) + " names file " +
            std::to_string(r_.file) + ", which the program does not list: ignored");
      return;
    }
    dump_line_state("ADD:", r_, h_.srh_version);
    const auto file_number = static_cast<std::uint32_t>(h_.srh_kelvane_internal_file_number[r_.file - 1]);
    // is_stmt, column and the flags are not passed on; they show in the trace alone.
    if (!dbinfo::PUT_DEBUG_LINE(r_.address, file_number, r_.line))
      throw DwarfRefusal{kElfDebugLineMemory, {}};
  }

  void end_row() {
    add_row();
    // These flags describe a single row and are cleared even if add_row left it out; address, file
    // and line stay.
    r_.basic_block = false;
    r_.prologue_end = false;
    r_.epilogue_begin = false;
  }

  void special(std::uint8_t opcode) {
    // One opcode moves both address and line. With opcode 100, base 13, range 14, line base -5 and
    // instruction length 2, adjusted is 87, the address grows by 6 * 2 = 12 and the line changes
    // by -5 + 3 = -2.
    const std::uint32_t adjusted = opcode - h_.srh_opcode_base;
    r_.address += h_.srh_minimum_instruction_length * (adjusted / h_.srh_line_range);
    r_.line =
        advanced_line(r_.line, h_.srh_line_base + static_cast<std::int32_t>(adjusted % h_.srh_line_range));
    trace_lazily([&] {
      const std::string text =
          "Special Opcode $" + hex_text(opcode, 2) + " : Adjust state machine by formula : ";
      if (r_.line == 0) return text + "WARNING : Ignored : Line number is 0.";
      return text + "sr_address = $" + hex_text(r_.address, 8) + " sr_line = " + std::to_string(r_.line);
    });
    end_row();
  }

  // Opcodes this reader does not act on: their operands are read and dropped.
  void skip_operands(std::uint8_t opcode) {
    trace_lazily([&] {
      switch (opcode) {
        case kSetPrologueEnd:
          return std::string("Standard Opcode : UNSUPPORTED : Potential DW_LNS_set_prologue_end");
        case kSetEpilogueBegin:
          return std::string("Standard Opcode : UNSUPPORTED : Potential DW_LNS_set_epilogue_begin");
        case kSetIsa:
          return std::string("Standard Opcode : UNSUPPORTED : Potential DW_LNS_set_isa");
        default:
          return "Standard Opcode : UNSUPPORTED : UNKNOWN!!!!!!!!!!! ($" + hex_text(opcode, 2) + ")";
      }
    });
    // The header states how many LEB128 operands each standard opcode has, which lets unknown ones
    // be passed over. opcode lies between 1 and base - 1 here, so the index fits the list.
    for (std::uint8_t n = h_.srh_standard_opcode_lengths[opcode - 1]; n != 0; --n) {
      const std::uint64_t value = read_uleb128(file_);
      trace_lazily([&] { return "Value Read = $" + hex_short(value); });
    }
  }

  void standard(std::uint8_t opcode) {
    switch (opcode) {
      case DW_LNS_copy:
        trace_standard("DW_LNS_copy", [&] {
          return r_.line == 0 ? "Ignored : Line number is 0." : "Add debug line to 'Matrix'";
        });
        end_row();
        break;
      case DW_LNS_advance_pc:
        r_.address += h_.srh_minimum_instruction_length * static_cast<std::uint32_t>(read_uleb128(file_));
        trace_standard("DW_LNS_advance_pc", [&] { return "sr_address = $" + hex_text(r_.address, 8); });
        break;
      case DW_LNS_advance_line:
        r_.line = advanced_line(r_.line, read_sleb128(file_));
        trace_standard("DW_LNS_advance_line", [&] { return "sr_line = " + std::to_string(r_.line); });
        break;
      case DW_LNS_set_file:
        // Stored unchecked; add_row tests it, since DW_LNE_define_file may still add the file.
        r_.file = static_cast<std::uint32_t>(read_uleb128(file_));
        trace_standard("DW_LNS_set_file", [&] { return "sr_file = " + std::to_string(r_.file); });
        break;
      case DW_LNS_set_column:
        r_.column = static_cast<std::uint32_t>(read_uleb128(file_));
        trace_standard("DW_LNS_set_column", [&] { return "sr_column = " + std::to_string(r_.column); });
        break;
      case DW_LNS_negate_stmt:
        r_.is_stmt = !r_.is_stmt;
        trace_standard("DW_LNS_negate_stmt", [&] { return "sr_is_stmt = " + true_false(r_.is_stmt); });
        break;
      case DW_LNS_set_basic_block:
        r_.basic_block = true;
        trace_standard("DW_LNS_set_basic_block", [] { return "sr_basic_block = TRUE"; });
        break;
      case DW_LNS_const_add_pc:
        // The address step of special opcode 255, without a line change or a row. Base 13, range
        // 14 and instruction length 2 give 242 / 14 = 17, times 2 = 34.
        r_.address += ((255u - h_.srh_opcode_base) / h_.srh_line_range) * h_.srh_minimum_instruction_length;
        trace_standard("DW_LNS_const_add_pc", [&] { return "sr_address = $" + hex_text(r_.address, 8); });
        break;
      case DW_LNS_fixed_advance_pc:
        r_.address += read_u16(file_);
        trace_standard("DW_LNS_fixed_advance_pc",
                       [&] { return "WARNING UNTESTED : sr_address = $" + hex_text(r_.address, 8); });
        break;
      default:
        skip_operands(opcode);
        break;
    }
  }

  void extended(std::uint32_t end) {
    const std::uint64_t length = read_uleb128(file_);
    // The length covers the sub-opcode and its operands, so the end is worked out before the
    // sub-opcode is read: position 200 and length 5 give 205, one byte plus a four-byte address.
    const std::uint64_t expected = std::uint64_t{static_cast<std::uint32_t>(file_.position())} + length;
    const std::uint8_t sub_opcode = read_u8(file_);
    char mark = 0;
    switch (sub_opcode) {
      case DW_LNE_end_sequence:
        trace("Extended Opcode : DW_LNE_end_sequence : WARNING doesn't do anything yet");
        reset();
        mark = 'A';
        break;
      case DW_LNE_set_address:
        r_.address = static_cast<std::uint32_t>(read_sized_value(file_, h_.srh_address_size_from_debug_info));
        r_.op_index = 0;
        trace_lazily([&] { return "Extended Opcode : DW_LNE_set_address = $" + hex_text(r_.address, 8); });
        mark = 'B';
        break;
      case DW_LNE_define_file:
        trace("Extended Opcode : DW_LNE_define_file ");
        // Appends to the header's own lists: after three listed files the new one is file 4.
        read_line_file(reader_, unit_, h_);
        mark = 'C';
        break;
      case DW_LNE_set_discriminator: {
        const std::uint64_t discriminator = read_uleb128(file_);
        trace_lazily([&] {
          return "Extended Opcode : DW_LNE_set_discriminator : Discriminator = $" + hex_short(discriminator) +
                 " - warning unused";
        });
        mark = 'D';
        break;
      }
      default:
        trace("ERROR - UNKNOWN EXTENDED LINE OPCODE " + std::string(hex_byte(sub_opcode).view()) +
              "!!!!!!!!!!!!!");
        // The stated length leads past an unknown opcode. If that reaches the end of the program,
        // nothing is left to run.
        if (expected >= end)
          stopped_ = true;
        else
          file_.seek(static_cast<std::int64_t>(expected));
        return;
    }
    // A difference is traced and reading goes on from the current position; mark tells which case
    // it was.
    if (static_cast<std::uint64_t>(file_.position()) != expected)
      trace(std::string("ERROR 42389") + mark + " - File pointer is not where we expect@@@@");
  }

  ElfReader& reader_;
  ElfFileImage& file_;
  std::uint32_t unit_;
  state_register_header_type& h_;
  LineRegisters r_;
  bool stopped_ = false;
};

}  // namespace

void run_line_opcodes(ElfReader& reader, std::uint32_t unit, state_register_header_type& header,
                      std::uint32_t end) {
  LineStateMachine(reader, unit, header).run(end);
}

}  // namespace kv::elf::detail
