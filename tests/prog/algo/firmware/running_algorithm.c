/* A running flash algorithm for the emulated Cortex-M4: it stays in RAM and
   polls the mailboxes behind its two command buffers. Word 4 of a mailbox
   carries the command in bits 24-31; the algorithm answers by clearing them
   (done) or setting them to FF (failed), results in words 5-7. Its erase,
   program and blank check commands drive the flash controller; its
   structure queries and its unlock data come from that controller. */
#include <stdint.h>

#include "algorithm_memory.h"
#include "crc_command.h"
#include "flash_operations.h"
#include "flash_structures.h"
#include "test_switches.h"

/* Built with KVALGO_ONE_BUFFER it offers buffer A only. */
#ifdef KVALGO_ONE_BUFFER
#define SECOND_BUFFER 0u
#else
#define SECOND_BUFFER KVALGO_RUNNING_BUFFER_B
#endif

#define MAILBOX(buffer) ((volatile uint32_t*)((buffer) + KVALGO_RUNNING_BUFFER_SIZE))

static const uint8_t supported_commands[] = {1, 2, 3, 5, 9, 10, 11, 14, 30, 31, 32, 33, 34, 50};

/* 0 done, 1 failed. */
static int carry_out(uint32_t command, volatile uint32_t* mailbox) {
  uint32_t failing = 0;
  switch (command) {
    case 1:
      KVALGO_COUNT_ENABLE();
      mailbox[5] = sizeof supported_commands;
      mailbox[6] = (uint32_t)supported_commands;
      return 0;
    case 2:
      mailbox[5] = mailbox[0] ^ mailbox[1];
      return 0;
    case 3:
      return 0;
    case 5:
      if (blank_check(mailbox[0], mailbox[1], &failing) == 0) return 0;
      mailbox[5] = failing + 1; /* the protocol reports the failing address plus one */
      return 1;
    case 9:
      return mailbox[1] == 0 ? 0 : erase_sectors(mailbox[0], mailbox[0] + (mailbox[1] - 1));
    case 10:
    case 11:
      return program_bytes(mailbox[0], (const uint8_t*)mailbox[2], mailbox[1]);
    case 14:
      KVALGO_KEEP_CLOCK(mailbox[1]);
      return 0;
    case 30:
      return mailbox[1] < mailbox[0] ? 1 : erase_sectors(mailbox[0], mailbox[1]);
    case 31:
      return report_flash_structure(mailbox);
    case 32:
      return report_protection_structure(mailbox);
    case 33:
      return report_inaccessible_structure(mailbox);
    case 34:
      return report_unlock_data(mailbox, (uint32_t)mailbox - KVALGO_RUNNING_BUFFER_SIZE);
    case 50:
      return compute_crc(mailbox);
    default:
      return 1;
  }
}

static void serve(volatile uint32_t* mailbox) {
  const uint32_t command = mailbox[4] >> 24;
  if (command == 0 || command == 0xFF) return;
  mailbox[4] = carry_out(command, mailbox) == 0 ? 0 : 0xFF000000u;
}

__attribute__((noreturn, used)) void running_entry(void) {
  /* The buffers are ready: the engine waits for these words to clear. */
  MAILBOX(KVALGO_RUNNING_BUFFER_A)[4] = 0;
  if (SECOND_BUFFER != 0) MAILBOX(SECOND_BUFFER)[4] = 0;
  for (;;) {
    serve(MAILBOX(KVALGO_RUNNING_BUFFER_A));
    if (SECOND_BUFFER != 0) serve(MAILBOX(SECOND_BUFFER));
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
     KVALGO_RUNNING_BUFFER_SIZE, SECOND_BUFFER, SECOND_BUFFER != 0 ? KVALGO_RUNNING_BUFFER_SIZE : 0u, 0,
     KVALGO_RUNNING_STACK},
};
