/* The runner on a bare Cortex-M core under qemu-system-arm: reset handler,
 * vector table and output through semihosting (BKPT 0xAB), without libc. */
#include <stdint.h>

#include "oxvec.h"

enum {
  SYS_OPEN = 0x01,
  SYS_WRITE = 0x05,
  SYS_GET_CMDLINE = 0x15,
  SYS_EXIT_EXTENDED = 0x20,
  ADP_STOPPED_APPLICATION_EXIT = 0x20026,
  SEMIHOST_OPEN_WRITE = 4,
  EXIT_FAULT = 3,
  COMMAND_LINE_CAPACITY = 128,
  MAX_ARGUMENTS = 4
};

extern uint32_t __data_load, __data_start, __data_end, __bss_start, __bss_end;

static int32_t semihost(uint32_t op, const void* block) {
  register uint32_t r0 __asm__("r0") = op;
  register const void* r1 __asm__("r1") = block;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return (int32_t)r0;
}

static int32_t console = -1;

void oxvec_platform_write(const char* buf, unsigned n) {
  uint32_t block[3];
  if (console < 0) {
    block[0] = (uint32_t) ":tt"; /* the semihosting name of the console */
    block[1] = SEMIHOST_OPEN_WRITE;
    block[2] = 3;
    console = semihost(SYS_OPEN, block);
  }
  block[0] = (uint32_t)console;
  block[1] = (uint32_t)buf;
  block[2] = n;
  semihost(SYS_WRITE, block);
}

static void exit_with(uint32_t status) {
  uint32_t block[2] = {ADP_STOPPED_APPLICATION_EXIT, status};
  for (;;) semihost(SYS_EXIT_EXTENDED, block);
}

static void fault(void) {
  static const char message[] = "\nfault\n";
  oxvec_platform_write(message, sizeof message - 1);
  exit_with(EXIT_FAULT);
}

static void enable_fpu(void) {
#if defined(__ARM_FP)
  volatile uint32_t* const cpacr = (volatile uint32_t*)0xE000ED88u;
  *cpacr |= 0xFu << 20; /* full access to CP10 and CP11 */
  __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
}

/* The words of the command line that qemu was given with
 * -semihosting-config arg=...; the runner takes an operation to dump. */
static int command_line(char** argv) {
  static char text[COMMAND_LINE_CAPACITY];
  uint32_t block[2];
  char* c = text;
  int argc = 0;
  block[0] = (uint32_t)text;
  block[1] = sizeof text - 1;
  if (semihost(SYS_GET_CMDLINE, block) != 0) return 0;
  text[block[1]] = '\0';
  while (*c != '\0' && argc < MAX_ARGUMENTS) {
    while (*c == ' ') *c++ = '\0';
    if (*c == '\0') break;
    argv[argc++] = c;
    while (*c != '\0' && *c != ' ') ++c;
  }
  return argc;
}

void reset(void) {
  const uint32_t* from = &__data_load;
  uint32_t* to;
  char* argv[MAX_ARGUMENTS];
  int argc;
  for (to = &__data_start; to < &__data_end;) *to++ = *from++;
  for (to = &__bss_start; to < &__bss_end;) *to++ = 0;
  enable_fpu();
  argc = command_line(argv);
  exit_with((uint32_t)oxvec_run(argc, argv));
}

/* Reset and the 14 system exceptions; the linker script puts the initial
 * stack pointer in front of them. */
__attribute__((section(".vectors"), used)) static void (*const vectors[15])(void) = {
    reset, fault, fault, fault, fault, fault, fault, fault, fault, fault, fault, fault, fault, fault, fault,
};
