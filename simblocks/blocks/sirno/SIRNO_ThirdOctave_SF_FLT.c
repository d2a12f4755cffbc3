/* Third-octave analysis: the frame In1 of In3 = N samples windowed (In4) and
 * transformed (twiddles In5, split tables In6, In7) in Out3; the levels of
 * the bands In8 to In9 at the sample frequency In10, scaled by In2, in Out2;
 * their count, or 0 for a range the library refuses, in Out1. */
#include "sf_block.h"
#include "sirno_copy.h"
#include "sirno_frame_block.h"
#include "sirno_thirdoctave.h"

enum { THIRD_OCTAVE_BANDS = 31 };

void SIRNO_ThirdOctave_w_FLT(const FLT* in1, FLT in2, uint32_t in3, const FLT* in4, const FLT* in5,
                             const FLT* in6, const FLT* in7, int32_t in8, int32_t in9, FLT in10,
                             uint32_t* out1, FLT* out2, FLT* out3) {
  SIRNO_ThirdOctaveParams_FLT params;
  /* N comes on a signal: a length beyond the frame ports takes all of them. */
  uint32_t length = in3 > SIRNO_FRAME_WIDTH ? SIRNO_FRAME_WIDTH : in3;
  uint32_t bands;
  params.fftLength = length;
  params.window = in4;
  params.twiddle = (const SIRNO_Complex_FLT*)in5;
  params.splitA = (const SIRNO_Complex_FLT*)in6;
  params.splitB = (const SIRNO_Complex_FLT*)in7;
  params.firstBand = in8;
  params.lastBand = in9;
  params.sampleFreq = in10;
  SIRNO_Copy_FLT(in1, out3, length);
  sirno_zero_after(out3, length, SIRNO_FRAME_WIDTH);
  bands = SIRNO_ThirdOctave_FLT(out3, out2, in2, &params);
  sirno_zero_after(out2, bands, THIRD_OCTAVE_BANDS);
  *out1 = bands;
}

static void step(SfRecord* block) {
  SIRNO_ThirdOctave_w_FLT(SF_IN_PTR(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, uint32_t),
                          SF_IN_PTR(block, 4, FLT), SF_IN_PTR(block, 5, FLT), SF_IN_PTR(block, 6, FLT),
                          SF_IN_PTR(block, 7, FLT), SF_IN(block, 8, int32_t), SF_IN(block, 9, int32_t),
                          SF_IN(block, 10, FLT), SF_OUT(block, 1, uint32_t), SF_OUT(block, 2, FLT),
                          SF_OUT(block, 3, FLT));
}

SF_BLOCK(SIRNO_ThirdOctave_SF_FLT, SIRNO_ThirdOctave_w_FLT, step, SF_NO_PARAMS,
         SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH), SF_SGL, SF_U32,
                  SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH),
                  SF_VECTOR(SF_TYPE_SINGLE, SIRNO_TWIDDLE_WIDTH),
                  SF_VECTOR(SF_TYPE_SINGLE, SIRNO_SPLIT_WIDTH), SF_VECTOR(SF_TYPE_SINGLE, SIRNO_SPLIT_WIDTH),
                  SF_I32, SF_I32, SF_SGL),
         SF_PORTS(SF_U32, SF_VECTOR(SF_TYPE_SINGLE, THIRD_OCTAVE_BANDS),
                  SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH)));
