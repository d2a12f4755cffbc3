/* Code for the listing test: compiled for a Cortex-M4, its .text is listed
 * by the disassembler and compared with the outside disassemblers. */
#include <arm_acle.h>
#include <stdint.h>

/* Multiplies by 33 and adds a byte per round, modulo 2^32. No bytes at all return the start value
   5381, and a single byte 1 gives 177574. */
uint32_t checksum(const uint8_t* bytes, uint32_t count) {
  uint32_t sum = 5381;
  while (count--) sum = (sum << 5) + sum + *bytes++;
  return sum;
}

int32_t divide(int32_t a, int32_t b) { return b ? a / b : 0; }
uint32_t remainder_of(uint32_t a, uint32_t b) { return b ? a % b : 0; }
uint64_t multiply_long(uint32_t a, uint32_t b) { return (uint64_t)a * b; }
int64_t multiply_accumulate(int64_t acc, int32_t a, int32_t b) { return acc + (int64_t)a * b; }
/* Packs three fields that don't overlap: x = 0xABCD0F80 and y = 5 give 0x1F, 0x5000 and
   0xABCD0000, together 0xABCD501F. */
uint32_t fields(uint32_t x, uint32_t y) {
  return ((x >> 7) & 0x1Fu) | ((y & 0xFu) << 12) | (x & 0xFFFF0000u);
}
/* The left shift brings bit 28 to the sign position and the right shift extends it, so bits 17 to
   28 come out as a signed 12-bit number; 0x00020000 gives 1. */
int32_t signed_field(int32_t x) { return (x << 3) >> 20; }

int dispatch(int kind, int x) {
  switch (kind) {
    case 0:
      return x + 1;
    case 1:
      return x * 3;
    case 2:
      return x - 7;
    case 3:
      return x ^ 0x55;
    case 4:
      return x << 2;
    case 5:
      return x >> 1;
    case 6:
      return ~x;
    case 7:
      return -x;
    case 8:
      return x & 0xFF00FF00;
    default:
      return 0;
  }
}

int clamp(int x, int low, int high) { return x < low ? low : x > high ? high : x; }

/* The inline assembly names its instructions directly: rbit reverses all 32 bits, while rev16
   swaps the bytes inside each halfword, so 0x11223344 becomes 0x22114433. */
uint32_t bit_tricks(uint32_t x) {
  uint32_t reversed;
  uint32_t swapped;
  __asm("rbit %0, %1" : "=r"(reversed) : "r"(x));
  __asm("rev16 %0, %1" : "=r"(swapped) : "r"(x));
  return (uint32_t)__builtin_clz(x | 1u) + __builtin_bswap32(x) + reversed + swapped;
}

/* The first two terms saturate to different ranges: a to -128..127 and b to 0..1023. */
int32_t dsp(int32_t a, int32_t b) {
  return __ssat(a, 8) + (int32_t)__usat(b, 10) + __qadd(a, b) + __qsub(a, b) + (int32_t)__sadd16(a, b) +
         (int32_t)__uhsub8(a, b) + __smlad(a, b, 3) + (int32_t)__sel(a, b);
}

float blend(float a, float b, float t) { return a + (b - a) * t; }

uint32_t increment_exclusive(volatile uint32_t* counter) {
  uint32_t old;
  uint32_t failed;
  /* A failed strex stores nothing and needs a new ldrex, so every retry reloads the counter before
     adding 1. The result is the value before the increment. */
  do {
    __asm volatile("ldrex %0, [%1]" : "=r"(old) : "r"(counter) : "memory");
    __asm volatile("strex %0, %2, [%1]" : "=&r"(failed) : "r"(counter), "r"(old + 1u) : "memory");
  } while (failed);
  return old;
}

uint32_t system_control(uint32_t priority) {
  uint32_t control;
  __asm volatile("cpsid i\n\tdsb\n\tisb" ::: "memory");
  __asm volatile("mrs %0, control" : "=r"(control));
  __asm volatile("msr basepri, %0" ::"r"(priority));
  __asm volatile("cpsie i\n\twfi\n\tsev\n\tsvc #5\n\tbkpt #1" ::: "memory");
  return control;
}

void copy_words(uint32_t* to, const uint32_t* from, uint32_t count) {
  /* Testing for 4 first keeps the unsigned count from wrapping. With count 10, two rounds copy 8
     words and the loop below copies the last 2. */
  while (count >= 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = from[3];
    to += 4;
    from += 4;
    count -= 4;
  }
  while (count--) *to++ = *from++;
}

int16_t halfword_sum(const int16_t* values, int count) {
  int16_t sum = 0;
  /* The index is narrowed to a signed byte, so element 128 is weighted by -128, and the sum is cut
     to 16 bits each round. Values 5, 6, 7 give 0 + 6 + 14 = 20. */
  for (int i = 0; i < count; ++i) sum = (int16_t)(sum + values[i] * (int8_t)i);
  return sum;
}
