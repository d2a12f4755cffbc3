/* A debug library for the session's tests of what the real one cannot do:
 * it lacks entries (always the block, 64-bit and HTITSE_Close entries; by
 * build read_bytes or init_interface; one build answers that no target is
 * connected) and counts the calls it gets. Memory
 * is 64 KiB that repeats through the address space. */
#include <stdint.h>
#include <string.h>

/* Default visibility keeps an entry in the dynamic symbol table even when the build hides symbols
   by default, so dlsym can find it. */
#define EXPORT __attribute__((visibility("default")))
#define MEMORY_SIZE 0x10000u

/* Zero-filled at load and never cleared afterwards, like the counters below: what one test writes
   or counts is still there for the next one that shares the loaded copy. */
static uint8_t memory[MEMORY_SIZE];
static unsigned read_bytes_calls;
static unsigned init_interface_calls;
static unsigned test_write_calls;

/* Folds every address into the array, so no access can fail: 0x10004 and 0x0004 name the same
   byte. Entries that move several bytes call this once per byte, which lets a range run across the
   end of the array. */
static uint8_t* at(uint32_t address) { return &memory[address % MEMORY_SIZE]; }

EXPORT unsigned standin_read_bytes_calls(void) { return read_bytes_calls; }
EXPORT unsigned standin_init_interface_calls(void) { return init_interface_calls; }
EXPORT unsigned standin_test_write_calls(void) { return test_write_calls; }
EXPORT void standin_poke(uint32_t address, uint8_t value) { *at(address) = value; }

#ifndef STANDIN_WITHOUT_INIT_INTERFACE
/* Builds with STANDIN_WITHOUT_INIT_INTERFACE drop this entry but keep its counter and
   standin_init_interface_calls, which then stays at 0. */
EXPORT uint8_t init_interface(void* callbacks, uint32_t core_mode) {
  (void)callbacks;
  (void)core_mode;
  ++init_interface_calls;
  return 1;
}
#endif

EXPORT uint8_t close_interface(void) { return 1; }
EXPORT int32_t HTITSE_Update(uint32_t value, void* first, void* second) {
  (void)value;
  (void)first;
  (void)second;
  return 0;
}
EXPORT int32_t HTITSE_Initialize(void* first, void* second) {
  (void)first;
  (void)second;
  return 0;
}
EXPORT void show_communication_dialog(void) {}
EXPORT int32_t execute_command(const char* line) {
  (void)line;
  return 0;
}
EXPORT void internal_refresh_cpu_values(void) {}
EXPORT void save_connection_information_to_ini(void) {}
EXPORT void load_connection_information_from_ini(void) {}
EXPORT void debug_add_low_level_menus(void) {}
EXPORT uint32_t get_cycles(void) { return 0; }

#ifndef STANDIN_WITHOUT_READ_BYTES
EXPORT uint32_t read_bytes(uint32_t address, uint8_t* buffer, uint32_t count, uint32_t* count_read) {
  ++read_bytes_calls;
  /* Each byte is folded on its own: address 0xFFFF with count 2 reads memory[0xFFFF] and then
     memory[0]. */
  for (uint32_t i = 0; i < count; ++i) buffer[i] = *at(address + i);
  *count_read = count;
  return 0;
}
#endif

EXPORT uint32_t write_bytes(uint32_t address, const uint8_t* data, uint32_t count, uint32_t* count_written) {
  for (uint32_t i = 0; i < count; ++i) *at(address + i) = data[i];
  *count_written = count;
  return 0;
}
/* A test write fails where the memory holds 0xBA. */
EXPORT uint32_t test_write_bytes(uint32_t address, uint32_t count, uint32_t* count_written) {
  /* Counted before the verdict, so refused tests count too. Only the byte at the first address
     decides the result; the memory itself is not changed. */
  ++test_write_calls;
  *count_written = count;
  return *at(address) == 0xBA ? 1u : 0u;
}

EXPORT uint32_t read_data_byte(uint32_t address, uint8_t* value) {
  *value = *at(address);
  return 0;
}
/* Little-endian at any alignment: 0x34 at address and 0x12 after it read as 0x1234. */
EXPORT uint32_t read_data_word(uint32_t address, uint16_t* value) {
  *value = (uint16_t)(*at(address) | *at(address + 1) << 8);
  return 0;
}
EXPORT uint32_t read_data_long(uint32_t address, uint32_t* value) {
  uint32_t v = 0;
  /* Runs i from 3 down to 0, so the highest address ends up in the top bits: bytes 78 56 34 12
     give 0x12345678. */
  for (uint32_t i = 4; i-- > 0;) v = v << 8 | *at(address + i);
  *value = v;
  return 0;
}
EXPORT uint32_t write_data_byte(uint32_t address, uint8_t value) {
  *at(address) = value;
  return 0;
}
EXPORT uint32_t write_data_word(uint32_t address, uint16_t value) {
  *at(address) = (uint8_t)value;
  *at(address + 1) = (uint8_t)(value >> 8);
  return 0;
}
EXPORT uint32_t write_data_long(uint32_t address, uint32_t value) {
  /* The mirror of read_data_long: the lowest byte goes to the lowest address. */
  for (uint32_t i = 0; i < 4; ++i) *at(address + i) = (uint8_t)(value >> (8 * i));
  return 0;
}
EXPORT uint32_t mem_result(void) { return 0; }

/* Breakpoints cannot be removed, and the core never runs. */
EXPORT uint8_t set_breakpoint(uint32_t address) {
  (void)address;
  return 1;
}
EXPORT uint8_t rem_breakpoint(uint32_t address) {
  (void)address;
  return 0;
}
EXPORT uint8_t target_running(void) { return 0; }
EXPORT uint8_t target_step(void) { return 1; }
EXPORT uint8_t target_reset(void) { return 1; }
EXPORT uint8_t target_halt(void) { return 1; }
EXPORT uint8_t target_resume(void) { return 1; }
/* Registers read as their number. */
EXPORT uint8_t get_register(uint32_t number, uint32_t* value) {
  *value = number;
  return 1;
}
/* The value is dropped, so get_register still answers the register's number afterwards. */
EXPORT uint8_t set_register(uint32_t number, uint32_t value) {
  (void)number;
  (void)value;
  return 1;
}
#ifdef STANDIN_NOT_CONNECTED
EXPORT uint32_t get_target_state(void) { return 10; }
#else
EXPORT uint32_t get_target_state(void) { return 9; }
#endif
EXPORT uint8_t get_state_string(char* buffer, uint32_t size) {
  /* Without this check size - 1 would wrap around to a huge count. */
  if (size == 0) return 0;
  strncpy(buffer, "stand-in state", size - 1);
  /* strncpy writes no terminator when the text fills the space, so it is set here: size 5 yields
     "stan". */
  buffer[size - 1] = '\0';
  return 1;
}
EXPORT uint8_t special_features(uint32_t code, uint8_t set, void* data) {
  (void)code;
  (void)set;
  (void)data;
  return 1;
}
