// The simulation build (mathlib_sim) where it differs from the host build:
// the symmetric float ramp, the FIR and the FFT without a SIMD path and the
// integer square root under the vector limiter.
#include <gtest/gtest.h>

#include <vector>

#include "runda_filterfir.h"
#include "sirno_fft_reference.h"
#include "telvo_ramp.h"
#include "telvo_vectorlimit.h"

namespace {

TEST(SimulationBuild, FloatRampIsSymmetricAboutTheState) {
  // Rising steps by rampUp, falling ones by rampDown, whatever the sign: the
  // target across zero is approached directly, not through zero.
  TELVO_RampParams_FLT r{100.0f, 30.0f, 40.0f};
  for (float want : {60.0f, 20.0f, -20.0f, -50.0f, -50.0f}) EXPECT_EQ(TELVO_Ramp_FLT(-50.0f, &r), want);
  for (float want : {-20.0f, 10.0f, 40.0f, 45.0f}) EXPECT_EQ(TELVO_Ramp_FLT(45.0f, &r), want);
  // The fixed-point forms keep the steps through zero here too.
  TELVO_RampParams_F16 h{100, 30, 40};
  for (int16_t want : {60, 20, 0, -30, -50}) EXPECT_EQ(TELVO_Ramp_F16(-50, &h), want);
}

TEST(SimulationBuild, FirTruncatesEveryProductWhateverTheTapCount) {
  for (size_t taps : {3u, 4u, 8u, 16u}) {
    std::vector<int32_t> coefs(taps, 0x40000000), history(taps);
    RUNDA_FilterFIRParams_F32 p{static_cast<uint32_t>(taps - 1), coefs.data()};
    RUNDA_FilterFIRState_F32 s;
    RUNDA_FilterFIRInit_F32(&p, &s, history.data());
    EXPECT_EQ(RUNDA_FilterFIR_F32(1, &p, &s), 0) << taps;    // 0.5 LSB truncated
    EXPECT_EQ(RUNDA_FilterFIR_F32(-1, &p, &s), -1) << taps;  // -0.5 and +0 LSB
  }
}

TEST(SimulationBuild, FftGivesTheBitsOfItsButterfliesOneByOne) {
  sirno_fft_reference::expect_library_gives_reference_bits();
}

TEST(SimulationBuild, VectorLimitWithAZeroIntegerRoot) {
  // A vector of one LSB over a zero limit: the integer root of the tiny
  // squared magnitude is 0, and the only vector within the limit is zero.
  OXLEN_Vector2_F32 in32{0x10000, 0}, out32{5, 5};
  TELVO_VectorLimitParams_F32 zero32{0};
  EXPECT_EQ(TELVO_VectorLimit_F32(&out32, &in32, &zero32), 1);
  EXPECT_EQ(out32.first, 0);
  EXPECT_EQ(out32.second, 0);
  OXLEN_Vector2_F16 in16{0, -1}, out16{5, 5};
  TELVO_VectorLimitParams_F16 zero16{0};
  EXPECT_EQ(TELVO_VectorLimit_F16(&out16, &in16, &zero16), 1);
  EXPECT_EQ(out16.first, 0);
  EXPECT_EQ(out16.second, 0);
  // Above that corner the integer root scales as the FPU one does.
  OXLEN_Vector2_F32 in{0x40000000, 0x40000000}, out;
  TELVO_VectorLimitParams_F32 half{0x40000000};
  EXPECT_EQ(TELVO_VectorLimit_F32(&out, &in, &half), 1);
  EXPECT_EQ(out.first, 0x2D410000);
}

}  // namespace
