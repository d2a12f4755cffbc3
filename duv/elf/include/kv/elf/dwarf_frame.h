// The call-frame entries of ".debug_frame", kept per core, and the canonical
// frame address (CFA) they give at a PC. Only the CFA rule is tracked; the
// rules of the other registers are read past. DW_CFA_remember_state and
// DW_CFA_restore_state keep a stack of CFA rules, so the rows after an
// epilogue in the middle of a function are right.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kv/elf/elf_file_image.h"

namespace kv::elf {

struct ElfReader;

// Runs every instruction of an entry.
inline constexpr std::uint64_t kAllFrameInstructions = 0x7FFFFFFFFFFFFFFF;
// The top byte of a used slot of cie_slots; the low 24 bits are the CIE's index.
inline constexpr std::uint32_t kCieSlotMark = 0x5A000000;
inline constexpr std::uint32_t kFrameTableCores = 15;

enum cfa_rule_kind : std::uint8_t {
  CFA_RULE_NONE = 0,
  CFA_RULE_REGISTER_OFFSET = 1,
  CFA_RULE_EXPRESSION = 2
};

// One row of the call-frame table, CFA rule only.
struct frame_register_result_array_type {
  std::uint64_t row_location = 0;
  std::uint8_t cfa_rule = CFA_RULE_NONE;
  std::uint32_t cfa_register = 0;
  std::int64_t cfa_offset = 0;
};

struct frame_CIE_FDE_type {
  bool is_fde = false;
  std::uint32_t cie_index = 0;
  std::uint32_t length = 0;
  std::uint8_t version = 0;
  std::string augmentation;
  std::uint8_t address_size = 0;
  std::uint8_t segment_size = 0;
  std::uint64_t code_alignment_factor = 0;
  std::int64_t data_alignment_factor = 0;
  std::uint32_t return_address_register = 0;
  bool offset_64 = false;
  std::uint32_t section_offset = 0;
  std::vector<std::uint8_t> instructions;
  bool evaluated = false;
  bool has_expression = false;
  frame_register_result_array_type result;
  std::uint64_t initial_location = 0;
  std::uint32_t address_range = 0;
};

class CallFrameTable {
 public:
  void clear_frame_tables();
  // Replaces the tables with the entries of the section [start, end) of the
  // reader's file. A read past the file throws ElfRangeError.
  void read_debug_frame(ElfReader& reader, std::uint32_t start, std::uint32_t end);
  // Fills the entry's result with the row that covers the target address.
  void run_frame_instructions(frame_CIE_FDE_type& entry, std::uint64_t target);
  // The row of the FDE that covers the address; none outside every FDE or
  // before the FDE sets a rule.
  std::optional<frame_register_result_array_type> frame_row(std::uint64_t address);
  // The CFA from the current target registers; none without a row, and none
  // with a status line for an expression rule.
  std::optional<std::uint64_t> frame_cfa(std::uint64_t address);
  // frame_cfa, 0 for none.
  std::uint64_t compute_frame_cfa(std::uint64_t address) { return frame_cfa(address).value_or(0); }

  const std::vector<frame_CIE_FDE_type>& cie_table() const { return cie_table_; }
  const std::vector<frame_CIE_FDE_type>& fde_table() const { return fde_table_; }
  const std::vector<std::uint32_t>& cie_slots() const { return cie_slots_; }
  std::uint32_t cie_count() const { return static_cast<std::uint32_t>(cie_table_.size()); }
  std::uint32_t fde_count() const { return static_cast<std::uint32_t>(fde_table_.size()); }

 private:
  bool read_entry(ElfReader& reader, std::uint32_t section_start, std::uint32_t section_end);
  void read_cie(ElfReader& reader, frame_CIE_FDE_type& cie);
  bool read_fde(ElfReader& reader, frame_CIE_FDE_type& fde, std::uint32_t cie_pointer);

  std::vector<frame_CIE_FDE_type> cie_table_;
  std::vector<frame_CIE_FDE_type> fde_table_;
  std::vector<std::uint32_t> cie_slots_;
  std::uint8_t first_unit_address_size_ = 4;
  ByteOrder byte_order_ = ByteOrder::little;
};

// The table of a core (1 to 15); nullptr outside that range or before the
// core's first ELF load with debug information.
CallFrameTable* frame_table_of_core(std::uint32_t core);
// The CFA at the address from the current core's table.
std::optional<std::uint64_t> current_frame_cfa(std::uint64_t address);
// current_frame_cfa, 0 for none.
std::uint64_t get_frame_cfa(std::uint64_t address);
// The load step: the current core's table (made on first use) emptied and
// filled from the file's ".debug_frame" when it has a non-empty one. Cores
// outside 1 to 15 read none.
void read_core_frame_table(ElfReader& reader);

}  // namespace kv::elf
