/* What the running algorithm tells the engine about the flash controller:
   its sectors (31), their protection (32) and access control (33), written
   to the structure area, and the unlock data (34) in the command's buffer.
   Results go to mailbox words 5-7; in the tests' build every reported
   length carries the padding a test may have set. */
#ifndef KVALGO_FLASH_STRUCTURES_H
#define KVALGO_FLASH_STRUCTURES_H

#include <stdint.h>

#include "algorithm_memory.h"
#include "flash_operations.h"
#include "test_switches.h"

#define STRUCTURE ((volatile uint32_t*)KVALGO_RUNNING_STRUCTURE)
#define STRUCTURE_WORDS (KVALGO_RUNNING_STRUCTURE_SIZE / 4u)

static inline uint32_t reported_length(uint32_t bytes) { return bytes + KVALGO_REPORT_PADDING_VALUE; }

static inline void report_structure(volatile uint32_t* mailbox, uint32_t words) {
  mailbox[5] = reported_length(4 * words);
  mailbox[6] = KVALGO_RUNNING_STRUCTURE;
}

/* The sectors from first on that have first's size, and follow each other. */
static inline uint32_t equal_run(uint32_t first, uint32_t limit) {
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
static inline int report_flash_structure(volatile uint32_t* mailbox) {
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
  report_structure(mailbox, words);
  return 0;
}

/* Protection bits: tag 1, start, block count, block size, a mask whose clear bits are protected blocks. */
static inline int report_protection_structure(volatile uint32_t* mailbox) {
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
  report_structure(mailbox, words);
  return 0;
}

/* Access bits: tag 1, kind 1 (flash access control), start, block count,
   block size, the upper and the lower mask; clear bits are inaccessible. */
static inline int report_inaccessible_structure(volatile uint32_t* mailbox) {
  uint32_t words = 0;
  for (uint32_t k = 0; k < sector_count();) {
    const uint32_t count = equal_run(k, 64);
    uint32_t start, size, masks[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    sector_at(k, &start, &size);
    for (uint32_t b = 0; b < count; ++b) {
      if (sector_access_controlled(k + b)) masks[b / 32] &= ~(1u << (b % 32));
    }
    if (words + 7 > STRUCTURE_WORDS) return 1;
    STRUCTURE[words++] = 1;
    STRUCTURE[words++] = 1;
    STRUCTURE[words++] = start;
    STRUCTURE[words++] = count;
    STRUCTURE[words++] = size;
    STRUCTURE[words++] = masks[1];
    STRUCTURE[words++] = masks[0];
    k += count;
  }
  report_structure(mailbox, words);
  return 0;
}

/* Kind 1 with the controller's key at the start of the buffer, or kind 0
   (nothing to program) when the controller has no unlock. */
static inline int report_unlock_data(volatile uint32_t* mailbox, uint32_t buffer) {
  const uint32_t length = FLASH_UNLOCK_LENGTH;
  if (length > KVALGO_RUNNING_BUFFER_SIZE) return 1;
  for (uint32_t k = 0; k < length / 4; ++k) ((volatile uint32_t*)buffer)[k] = FLASH_UNLOCK_KEY(k);
  mailbox[5] = length != 0 ? 1u : 0u;
  mailbox[6] = FLASH_UNLOCK_ADDRESS;
  mailbox[7] = reported_length(length);
  return 0;
}

#endif
