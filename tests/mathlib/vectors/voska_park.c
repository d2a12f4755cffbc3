/* Vectors of the fixed-point Park transforms: the rounding and lost-bit
 * cases and sweeps over general sine/cosine pairs and vectors. */
#include "voska_park.h"
#include "oxvec.h"

/* Runs the forward and inverse Park transforms in both widths through shared helpers that take the
   transform as a function pointer and its name as a string. Fixed edge rows come first, then four
   sweeps of 8192 drawn operand sets. The name and the pointer travel separately, so a call must
   pair them correctly or the case is recorded under the wrong transform. */
enum { VOSKA_PARK_SWEEP = 1 << 13 };

/* The operands in drawing order: C leaves the order of a call's arguments open. */
static void draw32(F32* x, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) x[i] = oxvec_pick32();
}

static void draw16(F16* x, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) x[i] = oxvec_pick16();
}

/* Arguments are the output, the sine/cosine pair, then the vector. Forward and inverse share this
   signature, which lets one helper serve both. */
typedef void (*voska_park_f32)(OXLEN_Vector2_F32*, const OXLEN_Vector2_F32*, const OXLEN_Vector2_F32*);
typedef void (*voska_park_f16)(OXLEN_Vector2_F16*, const OXLEN_Vector2_F16*, const OXLEN_Vector2_F16*);

static void case32(const char* op, voska_park_f32 f, F32 s, F32 c, F32 x, F32 y) {
  OXLEN_Vector2_F32 sc, in, out;
  /* The sine goes in the first field and the cosine in the second; swapping them would turn the
     vector by a different angle. */
  sc.first = s;
  sc.second = c;
  in.first = x;
  in.second = y;
  f(&out, &sc, &in);
  oxvec_case(op);
  oxvec_in32(s);
  oxvec_in32(c);
  oxvec_in32(x);
  oxvec_in32(y);
  oxvec_out32(out.first);
  oxvec_out32(out.second);
  oxvec_end();
}

static void case16(const char* op, voska_park_f16 f, F16 s, F16 c, F16 x, F16 y) {
  OXLEN_Vector2_F16 sc, in, out;
  sc.first = s;
  sc.second = c;
  in.first = x;
  in.second = y;
  f(&out, &sc, &in);
  oxvec_case(op);
  oxvec_in16(s);
  oxvec_in16(c);
  oxvec_in16(x);
  oxvec_in16(y);
  oxvec_out16(out.first);
  oxvec_out16(out.second);
  oxvec_end();
}

static void sweep32(const char* op, voska_park_f32 f) {
  uint32_t k;
  F32 x[4];
  oxvec_sweep_begin(op, VOSKA_PARK_SWEEP);
  for (k = 0; k < VOSKA_PARK_SWEEP; ++k) {
    draw32(x, 4);
    case32(op, f, x[0], x[1], x[2], x[3]);
  }
  oxvec_sweep_end();
}

static void sweep16(const char* op, voska_park_f16 f) {
  uint32_t k;
  F16 x[4];
  oxvec_sweep_begin(op, VOSKA_PARK_SWEEP);
  for (k = 0; k < VOSKA_PARK_SWEEP; ++k) {
    draw16(x, 4);
    case16(op, f, x[0], x[1], x[2], x[3]);
  }
  oxvec_sweep_end();
}

void oxvec_group_voska_park(void) {
  /* -1 x -1 saturates in every product: the sum saturates at INT32_MAX and the difference is 0. */
  case32("VOSKA_Park_F32", VOSKA_Park_F32, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
  /* The inverse halves its inputs, so 0x40000000 comes back as 0x3FFFFFFC. */
  case32("VOSKA_ParkInv_F32", VOSKA_ParkInv_F32, 0, INT32_MAX, 0x40000000, 0);
  case32("VOSKA_ParkInv_F32", VOSKA_ParkInv_F32, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX);
  /* The Q31 sum is 0x8000, half a unit of the 16-bit result: the forward form rounds it to 1, the
     inverse below truncates it to 0. */
  case16("VOSKA_Park_F16", VOSKA_Park_F16, 0, 0x4000, 1, 0);
  case16("VOSKA_ParkInv_F16", VOSKA_ParkInv_F16, 0, 0x4000, 1, 0);
  case16("VOSKA_Park_F16", VOSKA_Park_F16, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN);
  sweep32("VOSKA_Park_F32", VOSKA_Park_F32);
  sweep32("VOSKA_ParkInv_F32", VOSKA_ParkInv_F32);
  sweep16("VOSKA_Park_F16", VOSKA_Park_F16);
  sweep16("VOSKA_ParkInv_F16", VOSKA_ParkInv_F16);
}
