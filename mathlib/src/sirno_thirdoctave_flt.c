/* Third-octave analysis: window, real FFT, then per band the root of the
 * scaled power of the bins between its edges. */
#include "sirno_thirdoctave.h"

#include "sirno_fftr2c.h"
#include "sirno_window.h"
#include "telvo_fsqrt.h"

enum { LOWEST_BAND = -16, HIGHEST_BAND = 14, EDGE_OF_BAND_0 = 16 };

const FLT fltLowFreqs[32] = {
    22.0970879f, 27.8405857f, 35.0769386f, 44.1941757f, 55.6811714f, 70.1538773f, 88.3883514f, 111.362343f,
    140.307755f, 176.776703f, 222.724686f, 280.615509f, 353.553406f, 445.449371f, 561.231018f, 707.106812f,
    890.898743f, 1122.46204f, 1414.21362f, 1781.79749f, 2244.92407f, 2828.42725f, 3563.59497f, 4489.84814f,
    5656.85449f, 7127.18994f, 8979.69629f, 11313.709f,  14254.3799f, 17959.3926f, 22627.418f,  28508.7598f,
};

/* The bin at or below frequency x bins, rounded toward zero. Values that an
 * unsigned conversion cannot hold (negative, NaN, too large, as from a sample
 * frequency of zero or below) saturate the way the FPUs' conversions do, so
 * that such settings are refused instead of being undefined. */
static uint32_t bin_at_or_below(FLT x) {
  if (!(x >= 1.0f)) return 0;
  if (x >= 4294967296.0f) return UINT32_MAX;
  return (uint32_t)x;
}

/* The summed power of bins kLo .. kHi, from the top down; 0 when kLo > kHi. */
static FLT band_power(const SIRNO_Complex_FLT *bins, uint32_t kLo, uint32_t kHi) {
  FLT power = 0.0f;
  uint32_t k;
  for (k = kHi + 1u; k > kLo; --k) power += bins[k - 1u].re * bins[k - 1u].re + bins[k - 1u].im * bins[k - 1u].im;
  return power;
}

uint32_t SIRNO_ThirdOctave_FLT(FLT *data, FLT *out, FLT scale, const SIRNO_ThirdOctaveParams_FLT *params) {
  uint32_t N = params->fftLength;
  FLT binsPerHz = (FLT)N / params->sampleFreq;
  FLT factor;
  int32_t band;
  if (params->firstBand < LOWEST_BAND || params->lastBand > HIGHEST_BAND || params->firstBand > params->lastBand)
    return 0;
  if (bin_at_or_below(binsPerHz * fltLowFreqs[params->firstBand + EDGE_OF_BAND_0]) == 0) return 0;
  if (bin_at_or_below(binsPerHz * fltLowFreqs[params->lastBand + EDGE_OF_BAND_0 + 1]) >= N / 2u) return 0;

  SIRNO_WindowReal_FLT(data, N, params->window);
  SIRNO_FFTr2c_FLT(data, N, params->twiddle, params->splitA, params->splitB);

  factor = 2.0f * scale / ((FLT)N * params->sampleFreq);
  for (band = params->firstBand; band <= params->lastBand; ++band) {
    /* A bin lies in the band when the lower edge is below it and the upper
     * edge at or above it. The lower bound comes from the same product as
     * the upper bound of the band below, so no bin counts twice or never. */
    uint32_t kLo = bin_at_or_below(binsPerHz * fltLowFreqs[band + EDGE_OF_BAND_0]) + 1u;
    uint32_t kHi = bin_at_or_below(binsPerHz * fltLowFreqs[band + EDGE_OF_BAND_0 + 1]);
    FLT power = band_power((const SIRNO_Complex_FLT *)data, kLo, kHi);
    out[band - params->firstBand] = telvo_fsqrt(factor * power);
  }
  return (uint32_t)(params->lastBand - params->firstBand + 1);
}
