/* A session library that answers on demand what the real one gives only on
   other cores: every command result of execute_command, and the 64-bit and
   vector register records of an ARMv8 or vector core, filled from the
   register number so that a mixed-up field shows. "armv8" makes the core
   report itself as ARMv8. It keeps the current core as the session library
   does, taking any number the server sends. Its download refuses bytes at 0xF0000000 and
   above, as a session that cannot place them, and counts its calls. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static uint8_t is_armv8;
static uint32_t current_core = 1;
static uint32_t last_write[1 + 32];

EXPORT int32_t execute_command(const char* command) {
  static const struct {
    const char* command;
    int32_t result;
  } answers[] = {{"go", 0}, {"fail", 1}, {"refresh", 2}, {"odd", 7}, {"armv8", 0}};
  if (strcmp(command, "armv8") == 0) is_armv8 = 1;
  for (size_t i = 0; i < sizeof answers / sizeof answers[0]; ++i)
    if (strcmp(command, answers[i].command) == 0) return answers[i].result;
  return -1;
}

EXPORT uint8_t get_register(uint32_t number, uint32_t* value) {
  *value = 0x11223300u + number;
  return 1;
}

EXPORT uint8_t special_features(uint32_t code, uint8_t set, void* value) {
  uint32_t* words = value;
  uint16_t* elements = (uint16_t*)((uint8_t*)value + 4);
  switch (code) {
    case 0x40000050u:
      if (set)
        current_core = words[0];
      else
        words[0] = current_core;
      return 1;
    case 0x59000004u:
      *(uint8_t*)value = is_armv8;
      return 1;
    case 0x59000000u:
      words[1] = 0x01010101u * words[0];
      words[2] = 0xA0000000u | words[0];
      return 1;
    case 0x59000001u:
      memcpy(last_write, value, 12);
      return 1;
    case 0x59000010u:
      for (uint16_t i = 0; i < 32; ++i) elements[i] = (uint16_t)(0x0101u * i + words[0] % 256u);
      return 1;
    case 0x59000011u:
      memcpy(last_write, value, 4 + 64);
      return 1;
    default:
      return 0;
  }
}

/* Downloads started, bytes accepted, downloads ended. */
static uint32_t download_calls[3];

EXPORT uint32_t start_download(void) {
  ++download_calls[0];
  return 0;
}

EXPORT uint32_t write_bytes(uint32_t address, const uint8_t* buffer, uint32_t count, uint32_t* done) {
  (void)buffer;
  *done = 0;
  if (address >= 0xF0000000u) return 1;
  download_calls[1] += count;
  *done = count;
  return 0;
}

EXPORT uint32_t end_download(void) {
  ++download_calls[2];
  return 1;
}

EXPORT const uint32_t* download_counts(void) { return download_calls; }

/* The last record a write handed over, for the tests to read back. */
EXPORT const uint32_t* last_register_write(void) { return last_write; }
