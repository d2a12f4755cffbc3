/* ARM-state code with a broad mix of instructions for the disassembler's
 * listing test: calls, loops, a jump table, wide and bit-field arithmetic,
 * floating point, and the system instructions start-up code uses. */
#include <stdint.h>

/* "used" keeps a function in the output even if nothing refers to it, and "noinline" keeps calls
   to it as real branches, which the listing test looks for by name. */
#define USED __attribute__((used, noinline))

USED uint32_t checksum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  /* Each round computes sum * 33 + byte modulo 2^32: bytes 1 and 2 give 1, then 35. A length of 0
     returns 0. */
  for (uint32_t i = 0; i < length; ++i) sum = (sum << 5) + sum + data[i];
  return sum;
}

USED int dispatch(int selector, int value) {
  switch (selector) {
    case 0:
      return value + 1;
    case 1:
      return value * 3;
    case 2:
      return value >> 2;
    case 3:
      return value ^ 0x55;
    case 4:
      return -value;
    case 5:
      return value & 0xF0F0;
    default:
      return 0;
  }
}

USED uint64_t multiply_wide(uint32_t a, uint32_t b, uint64_t accumulator) {
  /* Widening a before the multiplication keeps the upper half of the product; a plain a * b would
     wrap at 32 bits. */
  return accumulator + (uint64_t)a * b;
}

USED int64_t add_signed_wide(int64_t a, int64_t b) { return a + b; }

USED int32_t divide(int32_t a, int32_t b) { return b ? a / b : 0; }

USED uint32_t bit_fields(uint32_t word, uint32_t value) {
  /* Must be read before the insertion below changes the word. For word 0x1234 and value 0x56,
     field is 4 and the word becomes 0x56234. */
  const uint32_t field = (word >> 7) & 0x1F;
  word &= ~(0xFFu << 12);
  word |= (value & 0xFF) << 12;
  /* The count of leading zeros is undefined for 0, so bit 0 is forced on; the result then stays
     within 0 to 31. */
  return word + field + (uint32_t)__builtin_clz(value | 1) + __builtin_bswap32(word);
}

/* Touches samples[4], bytes[2] and out[3], so the arrays need at least 5, 3 and 4 elements, which
   is just what sample_entry passes. */
USED int16_t halfwords(const int16_t* samples, const int8_t* bytes, uint16_t* out) {
  out[0] = (uint16_t)(samples[1] + bytes[2]);
  out[3] = (uint16_t)samples[4];
  return (int16_t)(samples[0] * bytes[1]);
}

/* The product is formed in float, then widened for the double addition and narrowed again, which
   brings in both precisions and the conversions between them. */
USED float scale(float x, float y, double z) { return (float)(x * y + z); }

USED void copy_block(uint32_t* to, const uint32_t* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
  to[3] = from[3];
  to[4] = from[4];
}

USED uint32_t system_control(uint32_t value) {
  uint32_t control, status, old;
  __asm__ volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(control));
  /* ORing value into what was just read leaves the bits that were already set as they are. */
  __asm__ volatile("mcr p15, 0, %0, c1, c0, 0" ::"r"(control | value));
  __asm__ volatile("mrs %0, cpsr" : "=r"(status));
  /* Writes back only the control field, with the value read one step earlier, so the mode and
     interrupt masks stay as they were. */
  __asm__ volatile("msr cpsr_c, %0" ::"r"(status));
  __asm__ volatile("cpsid i");
  __asm__ volatile("dsb sy\n\tisb\n\tdmb ish" ::: "memory");
  __asm__ volatile("wfi\n\tnop\n\tsev");
  /* The early clobber keeps %0 out of the input registers: strex needs its status register to
     differ from both the address and the stored value. */
  __asm__ volatile("ldrex %0, [%1]\n\tstrex %0, %2, [%1]"
                   : "=&r"(old)
                   : "r"(&control), "r"(value)
                   : "memory");
  __asm__ volatile("cpsie i");
  return control ^ status ^ old;
}

USED void traps(void) { __asm__ volatile("svc #0x12\n\tbkpt #0x34"); }

/* Calls each of the functions the listing test expects to find as a BL target. The results are
   summed as unsigned values, so wrapping is well defined; dispatch(3, 7), for instance, adds 7 ^
   0x55 = 0x52. */
USED uint32_t sample_entry(void) {
  static uint8_t buffer[16] = {1, 2, 3, 4};
  static uint32_t words[8];
  uint16_t out[4];
  int16_t samples[5] = {1, 2, 3, 4, 5};
  int8_t bytes[3] = {1, -2, 3};
  copy_block(words, (const uint32_t*)buffer);
  traps();
  return checksum(buffer, sizeof buffer) + (uint32_t)dispatch(3, 7) + (uint32_t)multiply_wide(3, 4, 5) +
         (uint32_t)add_signed_wide(-1, 2) + (uint32_t)divide(9, 3) + bit_fields(0x1234, 0x56) +
         (uint32_t)halfwords(samples, bytes, out) + (uint32_t)scale(1.0f, 2.0f, 3.0) + system_control(4);
}
