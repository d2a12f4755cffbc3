// The vector accelerator core family (core type corvu2), reached through a
// JTAG-AP port (kv/arm/dap_access.h: jtag_ap_*): every operation is a scan
// of the core's 16-bit debug instruction register (apu_core_num << 11 |
// code), where needed followed by a data scan. Registers the scans cannot
// reach directly move through scalar register 1 or vector 0 by 64-bit debug
// commands the halted core executes; both are saved when the core halts and
// written back before it runs. Memory is aligned 32-bit words; narrower or
// unaligned accesses are read-modify-write. Every routine acts on the
// current core.
//
// Register numbers: 0..31 scalar, 32 the core flag, 33 PC, 40/41 the device
// words kept per vector core, 1000 + 200·v + c element c of vector v
// (physical CU c + corvu_cu_lo), 2600 + c overflow flag of CU c, 3000..3003
// condition registers, 3004 condition stack pointer, 3010..3017 condition
// stack entries, 3200..3207 whole vectors (slices only).
//
// Failures: a number outside the table, a CU the device lacks, a slice of
// more CUs than its record holds or a word the link did not bring back gives
// an error line and a failure result, never a value passed as good.
#pragma once

#include <cstdint>

#include "kv/arm/core_family.h"
#include "kv/packed.h"

namespace kv::arm {

// CUs a device description may give a vector core: the register space of one vector.
inline constexpr std::uint32_t kVectorCoreMaxCus = 200;
// The debug instruction register carries the vector core number in its top five bits.
inline constexpr std::uint32_t kVectorCoreMaxNumber = 31;
inline constexpr std::uint32_t kVectorSliceElements = 32;

// One vector across the CUs, as the host's special-feature codes pass it.
struct KV_PACKED t_slicedata_struct {
  std::uint32_t register_number;  // 3200..3207
  std::uint16_t elements[kVectorSliceElements];
};
KV_CHECK_RECORD(t_slicedata_struct, 68);
KV_CHECK_OFFSET(t_slicedata_struct, elements, 4);

// These routines as the core family of vector cores (the debug library's
// assembly registers it).
CoreFamily& vector_core_family();

// ---- run control and registers ----
bool CORVU_ENABLE_DEBUG_MODULE();
bool CORVU_TEST_FOR_FREEZE();
bool CORVU_WAIT_FOR_FREEZE();
bool CORVU_GO_TO_BACKGROUND();
bool CORVU_check_halted_after_vector_catch();
void CORVU_RESUME();
void CORVU_SINGLE_STEP();
bool CORVU_force_background_mode();
std::uint32_t CORVU_read_pc();
void CORVU_write_pc();
bool CORVU_read_register(std::uint32_t number, std::uint32_t& value);
bool CORVU_write_register(std::uint32_t number, std::uint32_t value);
void CORVU_restore_core_registers();
// FALSE, with nothing read or written, for a register number outside
// 3200..3207 or a device with more CUs than the record holds.
bool CORVU_READ_VECTOR_SLICE(t_slicedata_struct& slice);
bool CORVU_WRITE_VECTOR_SLICE(const t_slicedata_struct& slice);

// ---- memory ----
// A word the link did not bring back sets memory_error_flag.
std::uint32_t CORVU_read_data_long_aligned(std::uint32_t address);
std::uint32_t CORVU_read_data_long(std::uint32_t address);
std::uint16_t CORVU_read_data_word(std::uint32_t address);
std::uint8_t CORVU_read_data_byte(std::uint32_t address);
std::uint64_t CORVU_read_data_doublelong(std::uint32_t address);
void CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(std::uint32_t address, std::uint32_t value);
void CORVU_WRITE_DATA_LONG_QUEUED(std::uint32_t address, std::uint32_t value);
void CORVU_write_data_word(std::uint32_t address, std::uint16_t value);
void CORVU_write_data_byte(std::uint32_t address, std::uint8_t value);
void CORVU_write_data_doublelong(std::uint32_t address, std::uint64_t value);
void CORVU_READ_PROG_WORD(std::uint32_t address);
std::uint32_t CORVU_READ_PROG_LONG(std::uint32_t address);
void CORVU_WRITE_PROG_WORD(std::uint32_t address, std::uint16_t value);
// Every byte, the tail after the last whole word included; FALSE with the
// error flags of the words the link did not bring back.
bool CORVU_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_kind,
                          std::uint8_t* bytes, std::uint8_t* error_flags);
void CORVU_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);

// ---- breakpoints and watchpoints (numbers 0..3) ----
void CORVU_SET_BREAKPOINT(std::uint32_t address, std::uint32_t number);
bool CORVU_REMOVE_BREAKPOINT(std::uint32_t number);
// Access kind 1 write, 2 read.
void CORVU_SET_WATCHPOINT(std::uint32_t address, std::uint32_t access_kind, std::uint32_t number);
// The core clears breakpoint and watchpoint n together: these remove one and
// set the other of the same number again when it is set.
void corvu_remove_hardware_breakpoint(std::uint32_t number);
bool corvu_remove_watchpoint(std::uint32_t number);

}  // namespace kv::arm
