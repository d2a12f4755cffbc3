// The search trees of a core's lines, symbols and address index, and the
// look-ups that answer the evaluators, the map-symbol code, the watches and
// the disassembler. Each call works on the current debug-information core.
//
// The load front end turns each list into a balanced tree once a load is
// complete and back into a list before records are added or freed again; a
// put of a kind does the latter itself. In tree form a record's `lower` is
// its left child and `higher` its right child, the list head is nil and the
// root is set; a nil root means list form. The symbol tree holds the main
// list only; same-named records stay on their `same_name_next` chains.
//
// Keys: lines and the address index by unsigned `address`, symbols by name
// in byte order. The look-ups read the trees: in list form they find nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/dbinfo/debug_records.h"

namespace kv::dbinfo {

void build_line_tree();
void build_symbol_tree();
void build_address_tree();
void line_tree_to_list();
void symbol_tree_to_list();
void address_tree_to_list();
debug_line_record* get_line_root();
debug_symbol_record* get_symbol_root();
debug_address_record* get_address_root();

// The line record with exactly this address, or nil; of several the one
// added last, as the line table's last row at an address is the one a
// debugger takes.
debug_line_record* find_line_at_address(std::uint32_t address);
// The record of this file and line with the lowest address, or nil.
debug_line_record* find_line_record(std::uint32_t file_number, std::int32_t line_number);
// The address-index record with exactly this address, or nil.
debug_address_record* find_address_record(std::uint32_t address);
// ELF/DWARF loads only: the address-index record whose symbol's storage
// (the size of its type) holds the address, or nil. A register variable's
// record is never the answer: its address is a register number.
debug_address_record* find_symbol_at_data_address(std::uint32_t address);

// The symbol that `name` denotes at program counter `pc`: the innermost
// scope holding the PC first, then a symbol visible outside its scope (a
// global of an IEEE-695, ELF/DWARF or ImageCraft load, a non-local register
// variable of an ELF/DWARF load). Names match when equal without leading and
// trailing blanks and control characters. When the name exists but nothing
// fits, the core's out-of-scope flag is set and, for ELF/DWARF and
// ImageCraft loads with SCOPE_RELAX_FOR_SUBROUTINE in `scope_style`, a
// function at the end of the chain is still the answer.
debug_symbol_record* find_debug_symbol(std::string_view name, std::uint32_t pc, std::uint8_t scope_style);

// The first record of the symbol's extra-information chain of this kind, or nil.
extra_info_record* find_extra_info(std::uint16_t kind, const debug_symbol_record* symbol);

}  // namespace kv::dbinfo
