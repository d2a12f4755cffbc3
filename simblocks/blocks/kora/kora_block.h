/* The arithmetic blocks' one shape: an input port per operand, one output
 * port for the result, no parameters, no state. A block source names its
 * operation, its format suffix and its port kinds, result first:
 *
 *   KORA_BLOCK_2(AddSat, F16, I16, I16, I16);
 *
 * defines the wrapper KORA_AddSat_w_F16(a, b, &result), which stores
 * KORA_AddSat_F16(a, b) of kora.h, its step and the block KORA_AddSat_SF_F16.
 * KORA_BLOCK_OF_<n> names the kora.h form itself, for a build whose wrapper
 * computes another form than the block's name says.
 *
 * Port kinds: I16 (int16), U16 (uint16), I32 (int32), SGL (single). */
#ifndef KORA_BLOCK_H
#define KORA_BLOCK_H

#include "kora.h"
#include "sf_block.h"

#define KORA_CTYPE_I16 F16
#define KORA_CTYPE_U16 uint16_t
#define KORA_CTYPE_I32 F32
#define KORA_CTYPE_SGL FLT

#define KORA_PORT_I16 SF_I16
#define KORA_PORT_U16 SF_U16
#define KORA_PORT_I32 SF_I32
#define KORA_PORT_SGL SF_SGL

#define KORA_IN(n, kind) SF_IN(block, n, KORA_CTYPE_##kind)
#define KORA_OUT(kind) SF_OUT(block, 1, KORA_CTYPE_##kind)
#define KORA_DECLARE(op, fmt, out, ...)                                                          \
  SF_BLOCK(KORA_##op##_SF_##fmt, KORA_##op##_w_##fmt, step, SF_NO_PARAMS, SF_PORTS(__VA_ARGS__), \
           SF_PORTS(KORA_PORT_##out))

#define KORA_BLOCK_OF_1(op, fmt, form, out, in1)                                                \
  void KORA_##op##_w_##fmt(KORA_CTYPE_##in1 a, KORA_CTYPE_##out* result) { *result = form(a); } \
  static void step(SfRecord* block) { KORA_##op##_w_##fmt(KORA_IN(1, in1), KORA_OUT(out)); }    \
  KORA_DECLARE(op, fmt, out, KORA_PORT_##in1)

#define KORA_BLOCK_OF_2(op, fmt, form, out, in1, in2)                                          \
  void KORA_##op##_w_##fmt(KORA_CTYPE_##in1 a, KORA_CTYPE_##in2 b, KORA_CTYPE_##out* result) { \
    *result = form(a, b);                                                                      \
  }                                                                                            \
  static void step(SfRecord* block) {                                                          \
    KORA_##op##_w_##fmt(KORA_IN(1, in1), KORA_IN(2, in2), KORA_OUT(out));                      \
  }                                                                                            \
  KORA_DECLARE(op, fmt, out, KORA_PORT_##in1, KORA_PORT_##in2)

#define KORA_BLOCK_OF_3(op, fmt, form, out, in1, in2, in3)                                 \
  void KORA_##op##_w_##fmt(KORA_CTYPE_##in1 a, KORA_CTYPE_##in2 b, KORA_CTYPE_##in3 c,     \
                           KORA_CTYPE_##out* result) {                                     \
    *result = form(a, b, c);                                                               \
  }                                                                                        \
  static void step(SfRecord* block) {                                                      \
    KORA_##op##_w_##fmt(KORA_IN(1, in1), KORA_IN(2, in2), KORA_IN(3, in3), KORA_OUT(out)); \
  }                                                                                        \
  KORA_DECLARE(op, fmt, out, KORA_PORT_##in1, KORA_PORT_##in2, KORA_PORT_##in3)

#define KORA_BLOCK_OF_4(op, fmt, form, out, in1, in2, in3, in4)                                             \
  void KORA_##op##_w_##fmt(KORA_CTYPE_##in1 a, KORA_CTYPE_##in2 b, KORA_CTYPE_##in3 c, KORA_CTYPE_##in4 d,  \
                           KORA_CTYPE_##out* result) {                                                      \
    *result = form(a, b, c, d);                                                                             \
  }                                                                                                         \
  static void step(SfRecord* block) {                                                                       \
    KORA_##op##_w_##fmt(KORA_IN(1, in1), KORA_IN(2, in2), KORA_IN(3, in3), KORA_IN(4, in4), KORA_OUT(out)); \
  }                                                                                                         \
  KORA_DECLARE(op, fmt, out, KORA_PORT_##in1, KORA_PORT_##in2, KORA_PORT_##in3, KORA_PORT_##in4)

#define KORA_BLOCK_1(op, fmt, out, in1) KORA_BLOCK_OF_1(op, fmt, KORA_##op##_##fmt, out, in1)
#define KORA_BLOCK_2(op, fmt, out, in1, in2) KORA_BLOCK_OF_2(op, fmt, KORA_##op##_##fmt, out, in1, in2)
#define KORA_BLOCK_3(op, fmt, out, in1, in2, in3) \
  KORA_BLOCK_OF_3(op, fmt, KORA_##op##_##fmt, out, in1, in2, in3)
#define KORA_BLOCK_4(op, fmt, out, in1, in2, in3, in4) \
  KORA_BLOCK_OF_4(op, fmt, KORA_##op##_##fmt, out, in1, in2, in3, in4)

#endif
