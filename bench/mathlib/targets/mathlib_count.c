/* Instructions per call on a target core: started as
 *   mathlib_count NAME COUNT
 * it calls the function NAME (or the empty function "none") COUNT times
 * over fixed inputs. Run under qemu with one instruction per translation
 * block and the execution log, two counts of the same function differ by
 * COUNT times its instructions per call plus the loop's; "none" gives the
 * loop's (count_instructions.py does the arithmetic). Linked with the vector
 * runner's platform files, which start oxvec_run. */
#include "mathlib_count.h"
#include "oxlen_bits.h"
#include "oxvec.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"
#include "telvo_controllerpidpaw.h"
#include "telvo_controllerpip.h"
#include "telvo_controllerpipaw.h"
#include "telvo_cos.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_sqrt.h"
#include "telvo_tan.h"
#include "voska_clark.h"
#include "voska_park.h"

/* Calls one library function a given number of times over 64 fixed input words, so that runs can
   be compared by instruction count. Small wrappers give every function the same signature, and the
   table pairs each with its name. oxvec_run() fills the words, lets the float side derive its
   inputs from them, looks the name up in both tables and calls the wrapper through its pointer.
   The inputs and the controllers' starting state are the same at each start, so a longer run
   begins with exactly the calls of a shorter one. */
uint32_t mathlib_count_bits[MATHLIB_COUNT_INPUTS];

/* Takes the upper half of the word that f32() uses whole: from 0x12345678 it passes on 0x1234. The
   index must already be below MATHLIB_COUNT_INPUTS. */
static F16 f16(uint32_t i) { return OXLEN_WrapS16(mathlib_count_bits[i] >> 16); }
static F32 f32(uint32_t i) { return OXLEN_WrapS32(mathlib_count_bits[i]); }

/* Goes through the same pointer call as the others. What remains after subtracting it is the whole
   wrapper, fetching inputs and merging results included, not the library function alone. */
static uint32_t none(uint32_t i) { return i; }
static uint32_t sin16(uint32_t i) { return (uint32_t)TELVO_Sin_F16(f16(i), &f16telvoSinCoef); }
static uint32_t sin32(uint32_t i) { return (uint32_t)TELVO_Sin_F32(f32(i), &f32telvoSinCoef); }
static uint32_t cos16(uint32_t i) { return (uint32_t)TELVO_Cos_F16(f16(i), &f16telvoCosCoef); }
static uint32_t cos32(uint32_t i) { return (uint32_t)TELVO_Cos_F32(f32(i), &f32telvoCosCoef); }
/* Both outputs are folded into the one return value, so neither result goes unused. */
static uint32_t sincos16(uint32_t i) {
  OXLEN_Vector2_F16 v;
  TELVO_SinCos_F16(f16(i), &v, &f16telvoSinCosCoef);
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
static uint32_t atanyx16(uint32_t i) {
  /* The second argument is the neighbouring word; the modulo brings index 63 back to 0. */
  return (uint32_t)TELVO_AtanYX_F16(f16(i), f16((i + 1) % MATHLIB_COUNT_INPUTS));
}
static uint32_t atanyx32(uint32_t i) {
  return (uint32_t)TELVO_AtanYX_F32(f32(i), f32((i + 1) % MATHLIB_COUNT_INPUTS));
}
static uint32_t shifted32(uint32_t i) {
  /* Static and constant, so no call spends instructions on filling it. */
  static const TELVO_AtanYXShiftedParams_F32 p = {0x40000000, 0x40000000, 1, 1, 0x10000000};
  return (uint32_t)TELVO_AtanYXShifted_F32(f32(i), f32((i + 1) % MATHLIB_COUNT_INPUTS), &p);
}
static uint32_t asin16(uint32_t i) { return (uint32_t)TELVO_Asin_F16(f16(i), &f16telvoAsinCoef); }
static uint32_t asin32(uint32_t i) { return (uint32_t)TELVO_Asin_F32(f32(i), &f32telvoAsinCoef); }
static uint32_t acos16(uint32_t i) { return (uint32_t)TELVO_Acos_F16(f16(i), &f16telvoAcosCoef); }
static uint32_t acos32(uint32_t i) { return (uint32_t)TELVO_Acos_F32(f32(i), &f32telvoAcosCoef); }
static uint32_t sqrt16(uint32_t i) { return (uint32_t)TELVO_Sqrt_F16(f16(i)); }
static uint32_t sqrt32(uint32_t i) { return (uint32_t)TELVO_Sqrt_F32(f32(i)); }
static uint32_t next(uint32_t i) { return (i + 1) % MATHLIB_COUNT_INPUTS; }
/* Uses four words in a row. next() reduces after adding, so an argument beyond the last index is
   fine: i = 62 reads words 62, 63, 0 and 1. */
static uint32_t park16(uint32_t i) {
  OXLEN_Vector2_F16 dq, sc, ab;
  sc.first = f16(i), sc.second = f16(next(i)), ab.first = f16(next(i + 1)), ab.second = f16(next(i + 2));
  VOSKA_Park_F16(&dq, &sc, &ab);
  return (uint32_t)dq.first ^ (uint32_t)dq.second;
}
static uint32_t park32(uint32_t i) {
  OXLEN_Vector2_F32 dq, sc, ab;
  sc.first = f32(i), sc.second = f32(next(i)), ab.first = f32(next(i + 1)), ab.second = f32(next(i + 2));
  VOSKA_Park_F32(&dq, &sc, &ab);
  return (uint32_t)dq.first ^ (uint32_t)dq.second;
}
/* Three words in a row: i = 63 reads words 63, 0 and 1. */
static uint32_t clark16(uint32_t i) {
  OXLEN_Vector3_F16 abc;
  OXLEN_Vector2_F16 ab;
  abc.first = f16(i), abc.second = f16(next(i)), abc.third = f16(next(i + 1));
  VOSKA_Clark_F16(&ab, &abc);
  return (uint32_t)ab.first ^ (uint32_t)ab.second;
}
static uint32_t clark32(uint32_t i) {
  OXLEN_Vector3_F32 abc;
  OXLEN_Vector2_F32 ab;
  abc.first = f32(i), abc.second = f32(next(i)), abc.third = f32(next(i + 1));
  VOSKA_Clark_F32(&ab, &abc);
  return (uint32_t)ab.first ^ (uint32_t)ab.second;
}
/* The controllers keep their state from call to call, as in a control loop. */
static TELVO_ControllerPIpParams_F16 pi16 = {0x4000, 0x0800, 0, 0, 0, 0};
/* The F32 values are the F16 ones shifted up by 16 bits, 0x4000 becoming 0x40000000, so both
   widths run with the same settings. As fractions of 0x8000 they also equal the float table's:
   0x4000 is 0.5, 0x0800 is 0.0625 and 0x6000 is 0.75. */
static TELVO_ControllerPIpParams_F32 pi32 = {0x40000000, 0x08000000, 0, 0, 0, 0};
static TELVO_ControllerPIpAWParams_F16 piaw16 = {0x4000, 0x0800, 0, 0, -0x6000, 0x6000, 0, 0, 0};
static TELVO_ControllerPIpAWParams_F32 piaw32 = {0x40000000, 0x08000000, 0, 0, -0x60000000,
                                                 0x60000000, 0,          0, 0};
static TELVO_ControllerPIDpAWParams_F16 pid16 = {0x4000,  0x0800, 0x1000, 0x2000, 0, 0, 0,
                                                 -0x6000, 0x6000, 0,      0,      0, 0};
static TELVO_ControllerPIDpAWParams_F32 pid32 = {0x40000000,  0x08000000, 0x10000000, 0x20000000, 0, 0, 0,
                                                 -0x60000000, 0x60000000, 0,          0,          0, 0};
static uint32_t pip16(uint32_t i) { return (uint32_t)TELVO_ControllerPIp_F16(f16(i), &pi16); }
static uint32_t pip32(uint32_t i) { return (uint32_t)TELVO_ControllerPIp_F32(f32(i), &pi32); }
static uint32_t pipaw16(uint32_t i) { return (uint32_t)TELVO_ControllerPIpAW_F16(f16(i), &piaw16); }
static uint32_t pipaw32(uint32_t i) { return (uint32_t)TELVO_ControllerPIpAW_F32(f32(i), &piaw32); }
static uint32_t pidpaw16(uint32_t i) { return (uint32_t)TELVO_ControllerPIDpAW_F16(f16(i), &pid16); }
static uint32_t pidpaw32(uint32_t i) { return (uint32_t)TELVO_ControllerPIDpAW_F32(f32(i), &pid32); }

/* A new function needs a wrapper and a line here; the count and the printed list follow. Names
   must be unique across this table and the float one, because find() returns the first match. */
const struct mathlib_count_entry mathlib_count_fixed[] = {
    {"none", none},
    {"TELVO_Sin_F16", sin16},
    {"TELVO_Sin_F32", sin32},
    {"TELVO_Cos_F16", cos16},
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
    {"TELVO_Acos_F16", acos16},
    {"TELVO_Acos_F32", acos32},
    {"TELVO_Sqrt_F16", sqrt16},
    {"TELVO_Sqrt_F32", sqrt32},
    {"VOSKA_Park_F16", park16},
    {"VOSKA_Park_F32", park32},
    {"VOSKA_Clark_F16", clark16},
    {"VOSKA_Clark_F32", clark32},
    {"TELVO_ControllerPIp_F16", pip16},
    {"TELVO_ControllerPIp_F32", pip32},
    {"TELVO_ControllerPIpAW_F16", pipaw16},
    {"TELVO_ControllerPIpAW_F32", pipaw32},
    {"TELVO_ControllerPIDpAW_F16", pidpaw16},
    {"TELVO_ControllerPIDpAW_F32", pidpaw32},
};
/* Computed here because the header declares the array without a size, so sizeof cannot be applied
   to it elsewhere. */
const unsigned mathlib_count_fixed_count = sizeof mathlib_count_fixed / sizeof mathlib_count_fixed[0];

/* Stops at the first difference or at the end of a. A mere prefix does not match: after
   "TELVO_Sin_F1" the comparison is between the terminator and '6'. */
static int same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

/* Reads up to the first character that is not a digit: "12x" gives 12, and an empty or signed
   string gives 0. Larger numbers wrap modulo 2^32. */
static uint32_t decimal(const char* s) {
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + (uint32_t)(*s++ - '0');
  return v;
}

static const struct mathlib_count_entry* find(const char* name) {
  unsigned i;
  for (i = 0; i < mathlib_count_fixed_count; ++i)
    if (same(mathlib_count_fixed[i].name, name)) return &mathlib_count_fixed[i];
  /* With an empty float table the count is 0 and the pointer is not followed. */
  for (i = 0; i < mathlib_count_float_count; ++i)
    if (same(mathlib_count_float[i].name, name)) return &mathlib_count_float[i];
  return 0;
}

static void say(const char* s) {
  unsigned n = 0;
  while (s[n] != '\0') ++n;
  oxvec_platform_write(s, n);
}

/* Without arguments: the names, one a line. */
int oxvec_run(int argc, char** argv) {
  /* Volatile, so each result must be stored and the compiler cannot drop the calls or merge their
     results. */
  volatile uint32_t sink = 0;
  const struct mathlib_count_entry* entry;
  uint32_t i, count, x = 0x6B766D61u;
  unsigned k;
  /* A xorshift generator with a fixed start. The start must not be zero, as zero would only
     produce zeros. */
  for (i = 0; i < MATHLIB_COUNT_INPUTS; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    mathlib_count_bits[i] = x;
  }
  /* Must follow the loop above, whose words it converts. It runs whatever the arguments are, so
     its cost cancels between two counts. */
  mathlib_count_prepare_float();
  if (argc < 3) {
    for (k = 0; k < mathlib_count_fixed_count; ++k) say(mathlib_count_fixed[k].name), say("\n");
    for (k = 0; k < mathlib_count_float_count; ++k) say(mathlib_count_float[k].name), say("\n");
    /* A name without a count also prints the list, but returns 2 as a usage error. */
    return argc == 1 ? 0 : 2;
  }
  entry = find(argv[1]);
  if (entry == 0) return 2;
  count = decimal(argv[2]);
  /* The modulo keeps the index in the range the wrappers rely on. Since the path through a
     function can depend on its input, counts that differ by a multiple of 64 weigh all inputs
     equally: 64 against 128 adds one full pass. */
  for (i = 0; i < count; ++i) sink = sink ^ entry->call(i % MATHLIB_COUNT_INPUTS);
  return 0;
}
