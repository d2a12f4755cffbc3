// A small program for debugger tests: a loop that calls a few functions,
// writes a global counter (watchpoints), does float arithmetic (FPU
// registers) and reaches a BKPT when the debugger sets a flag.
#include <stdint.h>

volatile uint32_t kvfw_counter;
volatile uint32_t kvfw_break_flag;
volatile float kvfw_float_result;
uint32_t kvfw_initialised = 0x5EED1234u;

// Two 16-bit instructions: one starts on a word boundary, one on the upper halfword.
__attribute__((naked, noinline, aligned(4))) void kvfw_two_halfwords(void) {
  __asm volatile("nop\n\tnop\n\tbx lr");
}

__attribute__((noinline)) void kvfw_breakpoint(void) { __asm volatile("bkpt #0x2A"); }

__attribute__((noinline)) uint32_t kvfw_add(uint32_t a, uint32_t b) { return a + b; }

__attribute__((noinline)) float kvfw_scale(float x) { return x * 1.5f + 0.25f; }

int main(void) {
  for (;;) {
    kvfw_two_halfwords();
    kvfw_counter = kvfw_add(kvfw_counter, 1);
    kvfw_float_result = kvfw_scale((float)kvfw_counter);
    if (kvfw_break_flag != 0) {
      kvfw_break_flag = 0;
      kvfw_breakpoint();
    }
  }
}
