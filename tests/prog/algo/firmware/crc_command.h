/* Command 50 of the running algorithm: the engine has put its CRC routine
   into RAM (at mailbox word 2) and this algorithm calls it with the CRC in
   r0, the address in r4 and the count in r7; the routine returns through
   the link register. */
#ifndef KVALGO_CRC_COMMAND_H
#define KVALGO_CRC_COMMAND_H

#include <stdint.h>

static inline uint32_t run_crc_routine(uint32_t routine, uint32_t address, uint32_t count, uint32_t crc) {
  register uint32_t r0 __asm__("r0") = crc;
  register uint32_t r4 __asm__("r4") = address;
  register uint32_t r5 __asm__("r5") = routine | 1u;
  register uint32_t r7 __asm__("r7") = count;
  __asm__ volatile("blx r5" : "+r"(r0), "+r"(r4), "+r"(r7) : "r"(r5) : "r1", "r2", "r3", "lr", "cc", "memory");
  return r0;
}

/* Words 0-2: address, count, routine; word 5 the initial CRC in, the result out. */
static int compute_crc(volatile uint32_t* mailbox) {
  mailbox[5] = run_crc_routine(mailbox[2], mailbox[0], mailbox[1], mailbox[5] & 0xFFFFu);
  return 0;
}

#endif
