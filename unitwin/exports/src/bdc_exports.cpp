// The background-debug commands, each one routine of the command layer
// inside the command guard.
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/export_guards.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/sync_and_reset.h"
#include "probeport.h"

namespace ku = kv::unitwin;
using namespace kv::unitwin::export_detail;

namespace {

// One null among the pointers is enough for false, which lets the register exports turn a call
// down before any command starts.
bool all_given(std::initializer_list<const void*> pointers) {
  for (const void* p : pointers)
    if (p == nullptr) return false;
  return true;
}

// Reads the shared register images and not the target, so the values are only as fresh as the last
// command that filled them. The pointers are written unchecked; both callers pass them through
// all_given first.
void copy_registers_out(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr) {
  const ku::CpuRegisterImages& r = ku::cpu_register_images();
  *pc = r.pc;
  *sp = r.sp;
  *h = r.h;
  *x = r.x;
  *a = r.a;
  *ccr = r.ccr;
}

}  // namespace

extern "C" {

uint8_t force_background_mode(void) {
  return command_guard_result<uint8_t>("force_background_mode", [] { return ku::FORCE_BACKGROUND_MODE(); });
}

uint8_t go_to_background(void) {
  return command_guard_result<uint8_t>("go_to_background", [] { return ku::GO_TO_BACKGROUND(); });
}

void resume(void) {
  command_guard("resume", [] { ku::RESUME(); });
}

void single_step(void) {
  command_guard("single_step", [] { ku::SINGLE_STEP(); });
}

uint8_t test_for_freeze(void) {
  return command_guard_result<uint8_t>("test_for_freeze", [] { return ku::TEST_FOR_FREEZE(); });
}

uint8_t read_status(void) {
  // The ku:: prefix is needed: without it the name would find this export, and the call would
  // recurse without end.
  return command_guard_result<uint8_t>("read_status", [] { return ku::read_status(); });
}

void write_control(uint8_t value) {
  command_guard("write_control", [value] { ku::WRITE_CONTROL(value); });
}

uint16_t read_breakpoint(void) {
  return command_guard_result<uint16_t>("read_breakpoint", [] { return ku::read_breakpoint(); });
}

void write_breakpoint(uint16_t address) {
  command_guard("write_breakpoint", [address] { ku::write_breakpoint(address); });
}

uint8_t read_data_byte(uint32_t address) {
  return command_guard_result<uint8_t>("read_data_byte", [address] { return ku::READ_DATA_BYTE(address); });
}

uint16_t read_data_word(uint32_t address) {
  return command_guard_result<uint16_t>("read_data_word", [address] { return ku::READ_DATA_WORD(address); });
}

uint32_t read_data_long(uint32_t address) {
  return command_guard_result<uint32_t>("read_data_long", [address] { return ku::READ_DATA_LONG(address); });
}

void write_data_byte(uint32_t address, uint16_t value) {
  // Only the low byte of the 16-bit value reaches the target: 0x1234 writes 0x34.
  command_guard("write_data_byte", [=] { ku::WRITE_DATA_BYTE(address, static_cast<std::uint8_t>(value)); });
}

void write_data_word(uint32_t address, uint16_t value) {
  command_guard("write_data_word", [=] { ku::WRITE_DATA_WORD(address, value); });
}

void write_data_long(uint32_t address, uint32_t value) {
  command_guard("write_data_long", [=] { ku::WRITE_DATA_LONG(address, value); });
}

void get_data_byte_block(uint32_t address, uint32_t count, uint8_t* buffer) {
  // A null buffer is accepted only with a count of zero, when there is no byte to store. The test
  // stands ahead of the guard, so a refused call starts no command.
  if (count != 0 && buffer == nullptr) return;
  command_guard("get_data_byte_block", [=] { ku::GET_DATA_BYTE_BLOCK(address, count, buffer); });
}

void put_data_byte_block(uint32_t address, uint32_t count, const uint8_t* buffer) {
  // Same rule as for reading: a null source passes only when count is zero, and a refused call
  // writes nothing to the target.
  if (count != 0 && buffer == nullptr) return;
  command_guard("put_data_byte_block", [=] { ku::PUT_DATA_BYTE_BLOCK(address, count, buffer); });
}

void get_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr) {
  // The caller's variables stay as they were when one pointer is missing; there is no partial
  // result.
  if (!all_given({pc, sp, h, x, a, ccr})) return;
  command_guard("get_cpu_values", [=] {
    // Must run before the copy, which would otherwise hand out register values left by an earlier
    // command. If it throws, the copy is skipped and the caller's variables keep their contents.
    ku::GET_CPU_THINGS();
    copy_registers_out(pc, sp, h, x, a, ccr);
  });
}

void put_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr) {
  // The pointers serve as input and output here, so all six are needed even when the caller wants
  // to change one register.
  if (!all_given({pc, sp, h, x, a, ccr})) return;
  command_guard("put_cpu_values", [=] {
    // A reference to the shared images, not a copy: the assignments below change what later
    // commands and copies see, and they stay changed even if PUT_CPU_THINGS throws.
    ku::CpuRegisterImages& r = ku::cpu_register_images();
    r.pc = *pc;
    r.sp = *sp;
    r.h = *h;
    r.x = *x;
    r.a = *a;
    // The condition codes go through their own setter instead of a plain assignment like the other
    // five registers.
    ku::set_ccr_image(*ccr);
    ku::PUT_CPU_THINGS();
    // Returns what the images hold after the command, so the caller sees the value of a register
    // that the setter or the command altered.
    copy_registers_out(pc, sp, h, x, a, ccr);
  });
}

// Runs no command and so needs no guard; it keeps the low 16 bits of the last received value, so
// 0x12345 comes back as 0x2345.
uint16_t data_from_cpu_value(void) { return static_cast<uint16_t>(ku::last_received_value()); }

void drive_bgnd_low(void) {
  command_guard("drive_bgnd_low", [] { ku::drive_bgnd_low(); });
}

void drive_bgnd_tristate(void) {
  command_guard("drive_bgnd_tristate", [] { ku::drive_bgnd_tristate(); });
}

uint8_t read_voltage(void) {
  return command_guard_result<uint8_t>("read_voltage", [] { return ku::READ_VOLTAGE(); });
}

}  // extern "C"
