/* The test algorithms' side of the emulated flash controller: wait while it
   is busy, run one command, and read back its sector layout, protection
   and unlock key. Every routine
   answers 0 on success. */
#ifndef KVALGO_FLASH_OPERATIONS_H
#define KVALGO_FLASH_OPERATIONS_H

#include <stdint.h>

#include "algorithm_memory.h"

#define FLASH_REGISTER(offset) KVALGO_WORD(KVALGO_FLASH_CONTROLLER + (offset))
#define FLASH_COMMAND FLASH_REGISTER(0x00u)
#define FLASH_ADDRESS FLASH_REGISTER(0x04u)
#define FLASH_DATA FLASH_REGISTER(0x08u)
#define FLASH_STATUS FLASH_REGISTER(0x0Cu)
#define FLASH_SECTOR_COUNT FLASH_REGISTER(0x10u)
#define FLASH_SECTOR_SELECT FLASH_REGISTER(0x14u)
#define FLASH_SECTOR_START FLASH_REGISTER(0x18u)
#define FLASH_SECTOR_SIZE FLASH_REGISTER(0x1Cu)
#define FLASH_SECTOR_PROTECTED FLASH_REGISTER(0x20u)
#define FLASH_SECTOR_ACCESS FLASH_REGISTER(0x24u)
#define FLASH_UNLOCK_ADDRESS FLASH_REGISTER(0x28u)
#define FLASH_UNLOCK_LENGTH FLASH_REGISTER(0x2Cu)
#define FLASH_ROW_LENGTH FLASH_REGISTER(0x30u)
#define FLASH_UNLOCK_KEY(word) FLASH_REGISTER(0x40u + 4u * (word))

#define FLASH_BUSY 0x01u
#define FLASH_ERRORS 0x1Eu
#define FLASH_ROW_BYTES 0x400u

enum flash_command { program_word = 1, program_halfword = 2, erase_sector = 3, program_row = 5 };

static inline int flash_run(enum flash_command command, uint32_t address, uint32_t data) {
  while (FLASH_STATUS & FLASH_BUSY) {
  }
  FLASH_ADDRESS = address;
  FLASH_DATA = data;
  FLASH_COMMAND = (uint32_t)command;
  uint32_t status;
  while ((status = FLASH_STATUS) & FLASH_BUSY) {
  }
  if ((status & FLASH_ERRORS) == 0) return 0;
  FLASH_STATUS = status & FLASH_ERRORS;
  return 1;
}

static inline uint32_t sector_count(void) { return FLASH_SECTOR_COUNT; }

static inline void sector_at(uint32_t index, uint32_t* start, uint32_t* size) {
  FLASH_SECTOR_SELECT = index;
  *start = FLASH_SECTOR_START;
  *size = FLASH_SECTOR_SIZE;
}

static inline int sector_protected(uint32_t index) {
  FLASH_SECTOR_SELECT = index;
  return FLASH_SECTOR_PROTECTED != 0;
}

/* Sectors under access control, which the debugger may not read. */
static inline int sector_access_controlled(uint32_t index) {
  FLASH_SECTOR_SELECT = index;
  return FLASH_SECTOR_ACCESS != 0;
}

/* Erases every sector that holds a byte of first..last (inclusive). */
static inline int erase_sectors(uint32_t first, uint32_t last) {
  for (uint32_t k = 0; k < sector_count(); ++k) {
    uint32_t start, size;
    sector_at(k, &start, &size);
    if (start > last || start + (size - 1) < first) continue;
    if (flash_run(erase_sector, start, 0) != 0) return 1;
  }
  return 0;
}

/* Rows of words from RAM where address and data allow, else whole words,
   else half-words; a byte without its partner goes out with FF beside it,
   which leaves that cell as it is. */
static inline int program_bytes(uint32_t address, const uint8_t* data, uint32_t count) {
  while (count != 0) {
    if (address % 4 == 0 && (uint32_t)data % 4 == 0 && count >= 4) {
      const uint32_t room = FLASH_ROW_BYTES - address % FLASH_ROW_BYTES;
      const uint32_t row = (count < room ? count : room) & ~3u;
      FLASH_ROW_LENGTH = row;
      if (flash_run(program_row, address, (uint32_t)data) != 0) return 1;
      address += row, data += row, count -= row;
      continue;
    }
    if (address % 4 == 0 && count >= 4) {
      const uint32_t word = data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
      if (flash_run(program_word, address, word) != 0) return 1;
      address += 4, data += 4, count -= 4;
      continue;
    }
    const uint32_t half = address & ~1u;
    const uint32_t low = address & 1u ? 0xFFu : data[0];
    const uint32_t high = address & 1u ? data[0] : count >= 2 ? data[1] : 0xFFu;
    if (flash_run(program_halfword, half, low | high << 8) != 0) return 1;
    const uint32_t used = address & 1u || count == 1 ? 1u : 2u;
    address += used, data += used, count -= used;
  }
  return 0;
}

/* Finds the first byte of length bytes from start that is not erased;
   whole words where it can, as the emulated core's time is short. */
static inline int blank_check(uint32_t start, uint32_t length, uint32_t* failing) {
  const uint32_t end = start + length;
  uint32_t at = start;
  while (at != end) {
    if (at % 4 == 0 && end - at >= 4 && *(const volatile uint32_t*)at == 0xFFFFFFFFu) {
      at += 4;
      continue;
    }
    if (*(const volatile uint8_t*)at != 0xFFu) {
      *failing = at;
      return 1;
    }
    ++at;
  }
  return 0;
}

#endif
