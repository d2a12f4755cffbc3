/* Vectors of the float clamps, NaN included. */
#include "stateful_vectors.h"
#include "telvo_limit.h"

/* Runs the two-sided, lower and upper float clamps on the same value and prints their three
   results as one case, for every pairing of a limit pair with an input. */
void oxvec_group_telvo_limit_flt(void) {
  static const float inputs[] = {-2.0f, -1.0f, -0.5f, 0.0f, 0.75f, 1.0f, 3.0f};
  /* The second pair puts the lower limit above the upper one. */
  static const float limits[][2] = {{-1.0f, 1.0f}, {0.5f, -0.5f}, {0.0f, 0.0f}};
  union {
    uint32_t bits;
    float value;
  } nan;
  unsigned i, j;
  nan.bits = 0x7FC00000u;
  for (j = 0; j < sizeof limits / sizeof limits[0]; ++j) {
    TELVO_LimitParams_FLT p = {limits[j][0], limits[j][1]};
    TELVO_LowerLimitParams_FLT lower = {limits[j][0]};
    TELVO_UpperLimitParams_FLT upper = {limits[j][1]};
    /* The inclusive bound adds an eighth pass, i = 7, which takes the NaN instead of reading past
       inputs. */
    for (i = 0; i <= sizeof inputs / sizeof inputs[0]; ++i) {
      float x = i < sizeof inputs / sizeof inputs[0] ? inputs[i] : nan.value;
      oxvec_case("TELVO_Limit_FLT");
      stateful_flt(TELVO_Limit_FLT(x, &p));
      stateful_flt(TELVO_LowerLimit_FLT(x, &lower));
      stateful_flt(TELVO_UpperLimit_FLT(x, &upper));
      oxvec_end();
    }
  }
}
