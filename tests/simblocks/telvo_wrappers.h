// The wrappers of the general-function blocks as generated code calls them:
// by name, with each block's own argument order (inputs, run-time
// parameters and output pointers; a table with its element count). The
// tests link the wrappers in (simblocks_telvo_wrappers).
#pragma once

#include <cstdint>

#include "oxlen_types.h"

extern "C" {

// (In1, &Out1)
#define SFTEST_ONE_INPUT_WRAPPERS(family)          \
  void TELVO_##family##_w_F16(F16 in1, F16* out1); \
  void TELVO_##family##_w_F32(F32 in1, F32* out1); \
  void TELVO_##family##_w_FLT(FLT in1, FLT* out1);
// Each line declares one family in three types, so Sin gives TELVO_Sin_w_F16, TELVO_Sin_w_F32 and
// TELVO_Sin_w_FLT. With C linkage the symbol carries no argument types, so a prototype that
// disagrees with its definition can still link; change the two together.
SFTEST_ONE_INPUT_WRAPPERS(Sin)
SFTEST_ONE_INPUT_WRAPPERS(Cos)
SFTEST_ONE_INPUT_WRAPPERS(Tan)
SFTEST_ONE_INPUT_WRAPPERS(Asin)
SFTEST_ONE_INPUT_WRAPPERS(Acos)
SFTEST_ONE_INPUT_WRAPPERS(Atan)
SFTEST_ONE_INPUT_WRAPPERS(Sqrt)
#undef SFTEST_ONE_INPUT_WRAPPERS
void TELVO_Sign_w_F16(F16 in1, F16* out1);
void TELVO_Sign_w_F32(F32 in1, F32* out1);
// Log10 has the float form alone and Sign the two fixed-point forms, so neither fits the
// three-type macro.
void TELVO_Log10_w_FLT(FLT in1, FLT* out1);

// The library function fills a two-element vector; the wrapper hands the pair out through two
// separate pointers.
void TELVO_SinCos_w_F16(F16 in1, F16* out1, F16* out2);
void TELVO_SinCos_w_F32(F32 in1, F32* out1, F32* out2);
void TELVO_SinCos_w_FLT(FLT in1, FLT* out1, FLT* out2);
void TELVO_AtanYX_w_F16(F16 in1, F16 in2, F16* out1);
void TELVO_AtanYX_w_F32(F32 in1, F32 in2, F32* out1);
void TELVO_AtanYX_w_FLT(FLT in1, FLT in2, FLT* out1);
// The fixed-point forms take five parameters with integers at p3 and p4, the float form three with
// an FLT at p3. A call cannot be moved from one type to another by changing the suffix alone.
void TELVO_AtanYXShifted_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, int16_t p3, int16_t p4, F16 p5, F16* out1);
void TELVO_AtanYXShifted_w_F32(F32 in1, F32 in2, F32 p1, F32 p2, int32_t p3, int32_t p4, F32 p5, F32* out1);
void TELVO_AtanYXShifted_w_FLT(FLT in1, FLT in2, FLT p1, FLT p2, FLT p3, FLT* out1);

// The limits take the output pointer before the limits.
void TELVO_Limit_w_F16(F16 in1, F16* out1, F16 p1, F16 p2);
// A misplaced out1 is a compile error, but p1 and p2 share a type, so exchanging them compiles.
void TELVO_Limit_w_F32(F32 in1, F32* out1, F32 p1, F32 p2);
void TELVO_Limit_w_FLT(FLT in1, FLT* out1, FLT p1, FLT p2);
void TELVO_LowerLimit_w_F16(F16 in1, F16* out1, F16 p1);
void TELVO_LowerLimit_w_F32(F32 in1, F32* out1, F32 p1);
void TELVO_LowerLimit_w_FLT(FLT in1, FLT* out1, FLT p1);
void TELVO_UpperLimit_w_F16(F16 in1, F16* out1, F16 p1);
void TELVO_UpperLimit_w_F32(F32 in1, F32* out1, F32 p1);
void TELVO_UpperLimit_w_FLT(FLT in1, FLT* out1, FLT p1);
void TELVO_Hyst_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, F16 p3, F16 p4, F16* out1, F16* out2);
void TELVO_Hyst_w_F32(F32 in1, F32 in2, F32 p1, F32 p2, F32 p3, F32 p4, F32* out1, F32* out2);
void TELVO_Hyst_w_FLT(FLT in1, FLT in2, FLT p1, FLT p2, FLT p3, FLT p4, FLT* out1, FLT* out2);
void TELVO_Ramp_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, F16* out1, F16* out2);
void TELVO_Ramp_w_F32(F32 in1, F32 in2, F32 p1, F32 p2, F32* out1, F32* out2);
void TELVO_Ramp_w_FLT(FLT in1, FLT in2, FLT p1, FLT p2, FLT* out1, FLT* out2);
// The second input and second output are F32 even in the F16 form; an F16 variable behind out2
// would be too small for what is written.
void TELVO_IntegratorTR_w_F16(F16 in1, F32 in2, F16 in3, F16 p1, uint16_t p2, F16* out1, F32* out2,
                              F16* out3);
void TELVO_IntegratorTR_w_F32(F32 in1, F32 in2, F32 in3, F32 p1, uint16_t p2, F32* out1, F32* out2,
                              F32* out3);
// The float form has no uint16_t p2, so out1 follows p1 directly.
void TELVO_IntegratorTR_w_FLT(FLT in1, FLT in2, FLT in3, FLT p1, FLT* out1, FLT* out2, FLT* out3);

// p1 and p3 are F16 here but int32_t in the F32 and FLT forms; p2Count counts elements of p2, not
// bytes.
void TELVO_Lut1D_w_F16(F16 in1, F16 p1, const F16* p2, uint32_t p2Count, F16 p3, F16* out1);
void TELVO_Lut1D_w_F32(F32 in1, int32_t p1, const F32* p2, uint32_t p2Count, int32_t p3, F32* out1);
void TELVO_Lut1D_w_FLT(FLT in1, int32_t p1, const FLT* p2, uint32_t p2Count, int32_t p3, FLT* out1);
void TELVO_Lut2D_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, const F16* p3, uint32_t p3Count, F16 p4, F16* out1);
// The table is one flat array with a single count for the whole of it, not one per axis.
void TELVO_Lut2D_w_FLT(FLT in1, FLT in2, int32_t p1, int32_t p2, const FLT* p3, uint32_t p3Count, int32_t p4,
                       FLT* out1);

// out3 is one byte wide in all three types, unlike the two outputs before it.
void TELVO_VectorLimit_w_F16(F16 in1, F16 in2, F16 p1, F16* out1, F16* out2, uint8_t* out3);
void TELVO_VectorLimit_w_F32(F32 in1, F32 in2, F32 p1, F32* out1, F32* out2, uint8_t* out3);
void TELVO_VectorLimit_w_FLT(FLT in1, FLT in2, FLT p1, FLT* out1, FLT* out2, uint8_t* out3);
// out1 has the unsigned type of p1, not the element type of the vector.
void TELVO_VMin_w_F16(const F16* in1, uint16_t p1, uint16_t* out1);
void TELVO_VMin_w_F32(const F32* in1, uint32_t p1, uint32_t* out1);
void TELVO_VMin_w_FLT(const FLT* in1, uint32_t p1, uint32_t* out1);
void TELVO_VLog10_w_FLT(const FLT* in1, uint32_t p1, FLT* out1);
}
