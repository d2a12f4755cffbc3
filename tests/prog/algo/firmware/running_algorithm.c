/* A running flash algorithm for the emulated Cortex-M4: it stays in RAM and
   polls the mailboxes behind its two command buffers. Word 4 of a mailbox
   carries the command in bits 24-31; the algorithm answers by clearing them
   (done) or setting them to FF (failed), results in words 5-7. */
#include <stdint.h>

#include "algorithm_memory.h"

#define MAILBOX(buffer) ((volatile uint32_t*)((buffer) + KVALGO_RUNNING_BUFFER_SIZE))

static const uint8_t supported_commands[] = {1, 3, 14, 31};

static int serve(volatile uint32_t* mailbox) {
  const uint32_t command = mailbox[4] >> 24;
  switch (command) {
    case 0:
    case 0xFF:
      return 0;
    case 1:
      KVALGO_WORD(KVALGO_ENABLE_COUNT)++;
      mailbox[5] = sizeof supported_commands;
      mailbox[6] = (uint32_t)supported_commands;
      break;
    case 14:
      KVALGO_WORD(KVALGO_RUNNING_CLOCK) = mailbox[1];
      break;
    case 3:
    case 31:
      break;
    default:
      mailbox[4] = 0xFF000000u;
      return 1;
  }
  mailbox[4] = 0;
  return 1;
}

__attribute__((noreturn, used)) void running_entry(void) {
  /* The buffers are ready: the engine waits for these words to clear. */
  MAILBOX(KVALGO_RUNNING_BUFFER_A)[4] = 0;
  MAILBOX(KVALGO_RUNNING_BUFFER_B)[4] = 0;
  for (;;) {
    serve(MAILBOX(KVALGO_RUNNING_BUFFER_A));
    serve(MAILBOX(KVALGO_RUNNING_BUFFER_B));
  }
}

struct running_header {
  uint16_t version;
  uint16_t reserved;
  uint32_t module_start;
  uint32_t module_size;
  uint32_t entry_point;
  uint32_t buffer_a;
  uint32_t buffer_a_size;
  uint32_t buffer_b;
  uint32_t buffer_b_size;
  uint32_t reserved2;
  uint32_t stack_pointer;
};

/* The table key, then the header right after it (USE_TABLE_KEY). */
__attribute__((used, section(".header"))) const struct {
  uint8_t key[8];
  struct running_header header;
} running_image = {
    {0x33, 0x7B, 0x2E, 0x2C, 0x4F, 0x42, 0x37, 0x2A},
    {2, 0, KVALGO_FLASH_BASE, KVALGO_FLASH_SIZE, (uint32_t)running_entry, KVALGO_RUNNING_BUFFER_A,
     KVALGO_RUNNING_BUFFER_SIZE, KVALGO_RUNNING_BUFFER_B, KVALGO_RUNNING_BUFFER_SIZE, 0,
     KVALGO_RUNNING_STACK},
};
