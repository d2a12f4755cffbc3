// Vector table and reset entry: copy .data, clear .bss, enable the FPU
// where there is one, then run main.
#include <stdint.h>

extern uint32_t kvfw_data_start[], kvfw_data_end[], kvfw_data_load[];
extern uint32_t kvfw_bss_start[], kvfw_bss_end[];
extern uint32_t kvfw_stack_top[];

int main(void);
void kvfw_reset_handler(void);

static void kvfw_default_handler(void) {
  for (;;) {
  }
}

__attribute__((section(".vectors"), used)) static const void* const kvfw_vectors[16] = {
    kvfw_stack_top,
    kvfw_reset_handler,
    kvfw_default_handler,
    kvfw_default_handler,
    kvfw_default_handler,
    kvfw_default_handler,
    kvfw_default_handler,
    0,
    0,
    0,
    0,
    kvfw_default_handler,
    kvfw_default_handler,
    0,
    kvfw_default_handler,
    kvfw_default_handler,
};

void kvfw_reset_handler(void) {
  const uint32_t* from = kvfw_data_load;
  for (uint32_t* to = kvfw_data_start; to < kvfw_data_end;) *to++ = *from++;
  for (uint32_t* to = kvfw_bss_start; to < kvfw_bss_end;) *to++ = 0;
#if defined(__ARM_FP)
  // CPACR: full access to CP10 and CP11.
  *(volatile uint32_t*)0xE000ED88 |= 0xFu << 20;
#endif
  main();
  for (;;) {
  }
}
