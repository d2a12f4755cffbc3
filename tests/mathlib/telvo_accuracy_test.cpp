// The accuracy of every function and format against double-precision libm,
// held at the bounds measured when the functions were written: a change that
// makes a result less accurate fails here. Every F16 input; 2^20 sampled F32
// inputs or points; 2^20 floats spread over every binade of the domain.
// The bench prints the same cases with 2^24 samples.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "telvo_accuracy.h"

namespace {

constexpr uint64_t kSamples = 1u << 20;

struct Bound {
  const char* name;
  double max_error;  // LSB or ulp
  double rms;
};

class TelvoAccuracy : public testing::TestWithParam<Bound> {};

TEST_P(TelvoAccuracy, WithinMeasuredBound) {
  const Bound& bound = GetParam();
  const accuracy::Case c = accuracy::find_case(bound.name);
  const accuracy::Stats s = accuracy::measure(c, kSamples);
  ASSERT_EQ(s.count, accuracy::case_count(c, kSamples));
  EXPECT_LE(s.max_error, bound.max_error) << c.unit << ", worst input " << s.worst_input;
  EXPECT_LE(s.rms(), bound.rms) << c.unit;
}

// The measured maxima and RMS errors, rounded up in their fourth digit. The
// truncating square roots are never a whole LSB off.
const Bound kBounds[] = {
    {"TELVO_Sin_F16", 1.88, 0.5731},
    {"TELVO_Sin_F32", 6637, 2730},
    {"TELVO_Sin_FLT", 40.1, 3.18},
    {"TELVO_Cos_F16", 1.88, 0.5731},
    {"TELVO_Cos_F32", 6639, 2728},
    {"TELVO_Cos_FLT", 40.46, 7.53},
    {"TELVO_Tan_F16", 1.592, 0.647},
    {"TELVO_Tan_F32", 16470, 6169},
    {"TELVO_Tan_FLT", 10.66, 1.849},
    {"TELVO_Atan_F16", 1.981, 0.5106},
    {"TELVO_Atan_F32", 13550, 4884},
    {"TELVO_Atan_FLT", 2.417, 0.4298},
    {"TELVO_Atan_FLT (ratios up to 2^60)", 2.688, 0.4267},
    {"TELVO_AtanYX_F16", 2.138, 0.4906},
    {"TELVO_AtanYX_F32 (exact quotient)", 13560, 5435},
    {"TELVO_AtanYX_F32 (normalised quotient)", 23850, 6607},
    {"TELVO_AtanYX_FLT", 2.563, 0.4385},
    {"TELVO_Asin_F16 (FPU root)", 2.086, 0.7089},
    {"TELVO_Asin_F16 (integer root)", 2.086, 0.7092},
    {"TELVO_Asin_F32 (FPU root)", 33690, 16350},
    {"TELVO_Asin_F32 (integer root)", 33150, 9509},
    {"TELVO_Asin_FLT", 140.2, 20.26},
    {"TELVO_Acos_F16 (FPU root)", 2.086, 0.709},
    {"TELVO_Acos_F16 (integer root)", 2.086, 0.7092},
    {"TELVO_Acos_F32 (FPU root)", 33690, 16350},
    {"TELVO_Acos_F32 (integer root)", 33150, 9509},
    {"TELVO_Acos_FLT", 129.2, 124.9},
    {"TELVO_Sqrt_F16 (FPU form)", 1.0, 0.5795},
    {"TELVO_Sqrt_F16 (integer form)", 1.0, 0.5803},
    {"TELVO_Sqrt_F32 (FPU form)", 108.7, 37.49},
    {"TELVO_Sqrt_F32 (integer form)", 65540, 37850},
    {"TELVO_Sqrt_FLT", 0.5001, 0.2887},
    {"TELVO_Log10_FLT", 1243, 47.53},
};

INSTANTIATE_TEST_SUITE_P(Functions, TelvoAccuracy, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<Bound>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
