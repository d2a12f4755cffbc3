/* A running flash algorithm for the emulated Cortex-M4: it stays in RAM and
   polls the mailboxes behind its two command buffers. Word 4 of a mailbox
   carries the command in bits 24-31; the algorithm answers by clearing them
   (done) or setting them to FF (failed), results in words 5-7. Its erase,
   program and blank check commands drive the flash controller, and its
   structure queries report the controller's own sector layout. */
#include <stdint.h>

#include "algorithm_memory.h"
#include "crc_command.h"
#include "flash_operations.h"

/* Built with KVALGO_ONE_BUFFER it offers buffer A only. */
#ifdef KVALGO_ONE_BUFFER
#define SECOND_BUFFER 0u
#else
#define SECOND_BUFFER KVALGO_RUNNING_BUFFER_B
#endif

#define MAILBOX(buffer) ((volatile uint32_t*)((buffer) + KVALGO_RUNNING_BUFFER_SIZE))
#define STRUCTURE ((volatile uint32_t*)KVALGO_RUNNING_STRUCTURE)
#define STRUCTURE_WORDS (KVALGO_RUNNING_STRUCTURE_SIZE / 4u)

static const uint8_t supported_commands[] = {1, 2, 3, 5, 9, 10, 11, 14, 30, 31, 32, 50};

/* The sectors from first on that have first's size, and follow each other. */
static uint32_t equal_run(uint32_t first, uint32_t limit) {
  uint32_t start, size, next_start, next_size;
  sector_at(first, &start, &size);
  uint32_t count = 1;
  while (first + count < sector_count() && count < limit) {
    sector_at(first + count, &next_start, &next_size);
    if (next_size != size || next_start != start + count * size) break;
    ++count;
  }
  return count;
}

/* Sector runs: tag 1, start, total size, sector size. */
static int report_flash_structure(volatile uint32_t* mailbox) {
  uint32_t words = 0;
  for (uint32_t k = 0; k < sector_count();) {
    const uint32_t count = equal_run(k, 0xFFFFFFFFu);
    uint32_t start, size;
    sector_at(k, &start, &size);
    if (words + 4 > STRUCTURE_WORDS) return 1;
    STRUCTURE[words++] = 1;
    STRUCTURE[words++] = start;
    STRUCTURE[words++] = count * size;
    STRUCTURE[words++] = size;
    k += count;
  }
  mailbox[5] = 4 * words;
  mailbox[6] = KVALGO_RUNNING_STRUCTURE;
  return 0;
}

/* Protection bits: tag 1, start, block count, block size, a mask whose clear bits are protected blocks. */
static int report_protection_structure(volatile uint32_t* mailbox) {
  uint32_t words = 0;
  for (uint32_t k = 0; k < sector_count();) {
    const uint32_t count = equal_run(k, 32);
    uint32_t start, size, mask = 0xFFFFFFFFu;
    sector_at(k, &start, &size);
    for (uint32_t b = 0; b < count; ++b) {
      if (sector_protected(k + b)) mask &= ~(1u << b);
    }
    if (words + 5 > STRUCTURE_WORDS) return 1;
    STRUCTURE[words++] = 1;
    STRUCTURE[words++] = start;
    STRUCTURE[words++] = count;
    STRUCTURE[words++] = size;
    STRUCTURE[words++] = mask;
    k += count;
  }
  mailbox[5] = 4 * words;
  mailbox[6] = KVALGO_RUNNING_STRUCTURE;
  return 0;
}

/* 0 done, 1 failed. */
static int carry_out(uint32_t command, volatile uint32_t* mailbox) {
  uint32_t failing = 0;
  switch (command) {
    case 1:
      KVALGO_WORD(KVALGO_ENABLE_COUNT)++;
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
      KVALGO_WORD(KVALGO_RUNNING_CLOCK) = mailbox[1];
      return 0;
    case 30:
      return mailbox[1] < mailbox[0] ? 1 : erase_sectors(mailbox[0], mailbox[1]);
    case 31:
      return report_flash_structure(mailbox);
    case 32:
      return report_protection_structure(mailbox);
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
