/* A classic flash algorithm for the emulated Cortex-M4: a routine table at
   the start of RAM, routines that each end on BKPT with their result in R2.
   The engine sets R13 from table entry 1 and R0 to the clock value before a
   routine runs; R1 and R2 carry an address and a length, R3 the RAM buffer.
   The blank check, erase and program routines drive the flash controller. */
#include <stdint.h>

#include "algorithm_memory.h"
#include "flash_operations.h"

#define FINISH(result) __asm volatile("mov r2, %0\n\tbkpt #0" ::"r"(result) : "r2")

/* Counts its runs and keeps the clock value it was given. */
__attribute__((noreturn, used)) void classic_initialise(uint32_t clock_value) {
  KVALGO_WORD(KVALGO_INIT_COUNT)++;
  KVALGO_WORD(KVALGO_INIT_CLOCK) = clock_value;
  KVALGO_WORD(KVALGO_INIT_PARAMETER) = KVALGO_WORD(KVALGO_CLASSIC_STACK + 4 * 3);
  FINISH(0);
  for (;;) {
  }
}

/* R2 0 when erased; else R1 the first address that is not, plus one. */
__attribute__((noreturn, used)) void classic_blank_check(uint32_t unused, uint32_t start, uint32_t length) {
  (void)unused;
  uint32_t failing = 0;
  const uint32_t result = blank_check(start, length, &failing);
  __asm volatile("mov r1, %0\n\tmov r2, %1\n\tbkpt #0" ::"r"(failing + 1), "r"(result) : "r1", "r2");
  for (;;) {
  }
}

__attribute__((noreturn, used)) void classic_erase_module(uint32_t unused, uint32_t start, uint32_t length) {
  (void)unused;
  FINISH(length == 0 ? 0 : erase_sectors(start, start + (length - 1)));
  for (;;) {
  }
}

__attribute__((noreturn, used)) void classic_program(uint32_t unused, uint32_t address, uint32_t length,
                                                     const uint8_t* buffer) {
  (void)unused;
  FINISH(program_bytes(address, buffer, length));
  for (;;) {
  }
}

__attribute__((noreturn, used)) void classic_not_run(void) {
  FINISH(1);
  for (;;) {
  }
}

typedef void (*routine)(void);
#define ROUTINE(f) ((uint32_t)(routine)(f))

__attribute__((used, section(".table"))) const uint32_t classic_routine_table[19] = {
    KVALGO_CLASSIC_STACK,          /* 1 stack and parameter area */
    KVALGO_CLASSIC_BUFFER,         /* 2 RAM buffer */
    0x400,                         /* 3 its size */
    KVALGO_FLASH_BASE,             /* 4 module start */
    KVALGO_FLASH_SIZE,             /* 5 module size */
    ROUTINE(classic_blank_check),  /* 6 blank check, bytes */
    0,                             /* 7 blank check, words */
    0,                             /* 8 erase bytes */
    0,                             /* 9 erase words */
    ROUTINE(classic_erase_module), /* 10 erase module */
    0,                             /* 11 program bytes */
    ROUTINE(classic_program),      /* 12 program words */
    0,                             /* 13 hook before */
    0,                             /* 14 hook after */
    ROUTINE(classic_initialise),   /* 15 initialisation */
    0,                             /* 16 reserved */
    0,                             /* 17 before read */
    0,                             /* 18 after read */
    ROUTINE(classic_not_run),      /* 19 user function 1 */
};
