// The registers of the line-number state machine as one debug-text line.
#include <string>

#include "kv/dbinfo/debug_text.h"
#include "kv/kstring.h"
#include "line_registers.h"

namespace kv::elf::detail {
namespace {

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string flag(bool value) { return padded(value ? "TRUE" : "FALSE", 5); }

}  // namespace

void dump_line_state(std::string_view prefix, const LineRegisters& r, std::uint16_t version) {
  if (!dbinfo::debugtext_on()) return;
  const bool version4 = version >= 4;
  // No opcode of these programs ends a sequence inside a row or sets the ISA or the discriminator.
  constexpr bool kEndSequence = false;
  constexpr std::uint32_t kIsa = 0;
  constexpr std::uint32_t kDiscriminator = 0;
  std::string text(prefix);
  text += " Address=$" + std::string(hex_long(r.address).view());
  if (version4) text += " Op_Index=$" + std::string(hex_int64_short(r.op_index).view());
  text += " File=" + padded(std::to_string(r.file), 4);
  text += " Line=" + padded(std::to_string(r.line), 4);
  text += " Column=" + padded(std::to_string(r.column), 3);
  text += " is_stmt=" + flag(r.is_stmt);
  text += " basic_block=" + flag(r.basic_block);
  text += " end_sequence=" + flag(kEndSequence);
  text += " epilogue_begin=" + flag(r.epilogue_begin);
  text += " prologue_end=" + flag(r.prologue_end);
  text += " sr_isa=" + padded(std::to_string(kIsa), 3);
  if (version4) text += " sr_discriminator=" + std::to_string(kDiscriminator);
  dbinfo::debugtext_writeln(text);
}

}  // namespace kv::elf::detail
