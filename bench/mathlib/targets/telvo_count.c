/* Instructions per call on a target core: started as
 *   telvo_count NAME COUNT
 * it calls the function NAME (or the empty function "none") COUNT times
 * over fixed inputs. Run under qemu with one instruction per translation
 * block and the execution log, two counts of the same function differ by
 * COUNT times its instructions per call plus the loop's; "none" gives the
 * loop's (count_instructions.py does the arithmetic). Linked with the vector
 * runner's platform files, which start oxvec_run. */
#include "oxlen_bits.h"
#include "oxvec.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"
#include "telvo_cos.h"
#include "telvo_count.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_sqrt.h"
#include "telvo_tan.h"

/* Counts the cost of one call by repetition: oxvec_run fills this table from a fixed seed, finds
   the named wrapper in the fixed-point table or the FLT table, and calls it COUNT times over the
   inputs. The wrappers share one signature, taking an index and returning a word, so the loop
   around them is the same whichever function is counted. The table has to be filled before
   telvo_count_prepare_float and before the first call, since the wrappers read their arguments
   from it. */
uint32_t telvo_count_bits[TELVO_COUNT_INPUTS];

/* Takes the upper half of the word, so 0x80011234 gives the pattern 0x8001; f32 uses the whole
   word. */
static F16 f16(uint32_t i) { return OXLEN_WrapS16(telvo_count_bits[i] >> 16); }
static F32 f32(uint32_t i) { return OXLEN_WrapS32(telvo_count_bits[i]); }

/* Goes through the same table lookup and indirect call as the others, so its count holds only what
   they share. */
static uint32_t none(uint32_t i) { return i; }
static uint32_t sin16(uint32_t i) { return (uint32_t)TELVO_Sin_F16(f16(i), &f16telvoSinCoef); }
static uint32_t sin32(uint32_t i) { return (uint32_t)TELVO_Sin_F32(f32(i), &f32telvoSinCoef); }
static uint32_t cos32(uint32_t i) { return (uint32_t)TELVO_Cos_F32(f32(i), &f32telvoCosCoef); }
static uint32_t sincos16(uint32_t i) {
  OXLEN_Vector2_F16 v;
  TELVO_SinCos_F16(f16(i), &v, &f16telvoSinCosCoef);
  /* Folding both outputs into the result keeps both in use. */
  return (uint32_t)v.first ^ (uint32_t)v.second;
}
static uint32_t sincos32(uint32_t i) {
  OXLEN_Vector2_F32 v;
  TELVO_SinCos_F32(f32(i), &v, &f32telvoSinCosCoef);
  return (uint32_t)v.first ^ (uint32_t)v.second;
}
static uint32_t tan16(uint32_t i) { return (uint32_t)TELVO_Tan_F16(f16(i), &f16telvoTanCoef); }
static uint32_t tan32(uint32_t i) { return (uint32_t)TELVO_Tan_F32(f32(i), &f32telvoTanCoef); }
static uint32_t atan16(uint32_t i) { return (uint32_t)TELVO_Atan_F16(f16(i), &f16telvoAtanCoef); }
static uint32_t atan32(uint32_t i) { return (uint32_t)TELVO_Atan_F32(f32(i), &f32telvoAtanCoef); }
/* The second operand is the next input, wrapping at the end: index 63 pairs with index 0. */
static uint32_t atanyx16(uint32_t i) { return (uint32_t)TELVO_AtanYX_F16(f16(i), f16((i + 1) % TELVO_COUNT_INPUTS)); }
static uint32_t atanyx32(uint32_t i) { return (uint32_t)TELVO_AtanYX_F32(f32(i), f32((i + 1) % TELVO_COUNT_INPUTS)); }
static uint32_t shifted32(uint32_t i) {
  /* Static, so that no call spends instructions building the parameters. */
  static const TELVO_AtanYXShiftedParams_F32 p = {0x40000000, 0x40000000, 1, 1, 0x10000000};
  return (uint32_t)TELVO_AtanYXShifted_F32(f32(i), f32((i + 1) % TELVO_COUNT_INPUTS), &p);
}
static uint32_t asin16(uint32_t i) { return (uint32_t)TELVO_Asin_F16(f16(i), &f16telvoAsinCoef); }
static uint32_t asin32(uint32_t i) { return (uint32_t)TELVO_Asin_F32(f32(i), &f32telvoAsinCoef); }
static uint32_t acos32(uint32_t i) { return (uint32_t)TELVO_Acos_F32(f32(i), &f32telvoAcosCoef); }
static uint32_t sqrt16(uint32_t i) { return (uint32_t)TELVO_Sqrt_F16(f16(i)); }
static uint32_t sqrt32(uint32_t i) { return (uint32_t)TELVO_Sqrt_F32(f32(i)); }

const struct telvo_count_entry telvo_count_fixed[] = {
    {"none", none},
    {"TELVO_Sin_F16", sin16},
    {"TELVO_Sin_F32", sin32},
    {"TELVO_Cos_F32", cos32},
    {"TELVO_SinCos_F16", sincos16},
    {"TELVO_SinCos_F32", sincos32},
    {"TELVO_Tan_F16", tan16},
    {"TELVO_Tan_F32", tan32},
    {"TELVO_Atan_F16", atan16},
    {"TELVO_Atan_F32", atan32},
    {"TELVO_AtanYX_F16", atanyx16},
    {"TELVO_AtanYX_F32", atanyx32},
    {"TELVO_AtanYXShifted_F32", shifted32},
    {"TELVO_Asin_F16", asin16},
    {"TELVO_Asin_F32", asin32},
    {"TELVO_Acos_F32", acos32},
    {"TELVO_Sqrt_F16", sqrt16},
    {"TELVO_Sqrt_F32", sqrt32},
};
const unsigned telvo_count_fixed_count = sizeof telvo_count_fixed / sizeof telvo_count_fixed[0];

/* The loop stops at the first difference or at the end of a, so the last comparison holds only
   when both strings end together; a mere prefix does not match. */
static int same(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

/* Reads up to the first non-digit: "12x" gives 12, and text without a leading digit gives 0.
   Larger values wrap modulo 2^32. */
static uint32_t decimal(const char *s) {
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + (uint32_t)(*s++ - '0');
  return v;
}

static const struct telvo_count_entry *find(const char *name) {
  unsigned i;
  for (i = 0; i < telvo_count_fixed_count; ++i)
    if (same(telvo_count_fixed[i].name, name)) return &telvo_count_fixed[i];
  /* Without an FPU the count is 0, so the null table pointer is never indexed. */
  for (i = 0; i < telvo_count_float_count; ++i)
    if (same(telvo_count_float[i].name, name)) return &telvo_count_float[i];
  return 0;
}

static void say(const char *s) {
  unsigned n = 0;
  while (s[n] != '\0') ++n;
  oxvec_platform_write(s, n);
}

/* Without arguments: the names, one a line. */
int oxvec_run(int argc, char **argv) {
  /* Volatile, so the compiler must keep every result and cannot drop the calls. */
  volatile uint32_t sink = 0;
  const struct telvo_count_entry *entry;
  /* The seed must not be zero, because the shifts and XORs below would then yield zero for every
     input. */
  uint32_t i, count, x = 0x6B766D61u;
  unsigned k;
  for (i = 0; i < TELVO_COUNT_INPUTS; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    telvo_count_bits[i] = x;
  }
  /* Comes after the loop above because the FLT inputs are made from the finished bits. */
  telvo_count_prepare_float();
  if (argc < 3) {
    for (k = 0; k < telvo_count_fixed_count; ++k) say(telvo_count_fixed[k].name), say("\n");
    for (k = 0; k < telvo_count_float_count; ++k) say(telvo_count_float[k].name), say("\n");
    /* A name without a count also prints the list, but returns 2 as a usage error. */
    return argc == 1 ? 0 : 2;
  }
  entry = find(argv[1]);
  if (entry == 0) return 2;
  count = decimal(argv[2]);
  /* A count that is a multiple of 64 uses each input equally often, so runs of 64 and 128 differ
     by exactly one pass over the table. */
  for (i = 0; i < count; ++i) sink = sink ^ entry->call(i % TELVO_COUNT_INPUTS);
  return 0;
}
