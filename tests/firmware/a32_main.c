// The A32 program for the emulated Cortex-A core: an ARM-state loop that
// writes a global counter, calls a Thumb function (state changes both
// ways) and reaches a BKPT when the debugger sets a flag.
#include <stdint.h>

volatile uint32_t kvfw_counter;
volatile uint32_t kvfw_thumb_result;
volatile uint32_t kvfw_break_flag;
uint32_t kvfw_initialised = 0x5EED1234u;

__attribute__((noinline)) uint32_t kvfw_add(uint32_t a, uint32_t b) { return a + b; }

__attribute__((noinline, target("thumb"))) uint32_t kvfw_thumb_twice(uint32_t x) { return x * 2u + 1u; }

__attribute__((noinline)) void kvfw_breakpoint(void) { __asm volatile("bkpt #0x2A"); }

int main(void) {
  for (;;) {
    kvfw_counter = kvfw_add(kvfw_counter, 1);
    kvfw_thumb_result = kvfw_thumb_twice(kvfw_counter);
    if (kvfw_break_flag != 0) {
      kvfw_break_flag = 0;
      kvfw_breakpoint();
    }
  }
}
