/* Command 50 of the running algorithm: the flash controller's checksum
   computes the CRC-16 of the range, 16 bytes a cycle, where the engine's CRC
   routine (placed at mailbox word 2) would take about eleven instructions a
   byte; the two give the same value, so the routine is left unused. */
#ifndef KVALGO_CRC_COMMAND_H
#define KVALGO_CRC_COMMAND_H

#include <stdint.h>

#include "flash_operations.h"

#define FLASH_LENGTH FLASH_REGISTER(0x34u)
#define FLASH_CHECKSUM 6u

/* Words 0-1: address, count; word 5 the initial CRC in, the result out. */
static int compute_crc(volatile uint32_t* mailbox) {
  FLASH_LENGTH = mailbox[1];
  if (flash_run((enum flash_command)FLASH_CHECKSUM, mailbox[0], mailbox[5] & 0xFFFFu) != 0) return 1;
  mailbox[5] = FLASH_DATA & 0xFFFFu;
  return 0;
}

#endif
