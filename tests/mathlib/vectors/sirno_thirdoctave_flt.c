/* Vectors of the third-octave analysis of 64 samples with a Hann window:
 * the band levels of two sampling rates (with bands that hold no bin), and
 * the refused settings, which must leave the block as it was. */
#include "sirno_thirdoctave.h"
#include "sirno_vectors.h"

enum { SAMPLES = 64, QUARTER = SAMPLES / 4, MAX_BANDS = 31 };

/* The levels of these blocks stay below 0.02. */
static const float LEVEL_SCALE = 0.03125f;
enum { LEVEL_ULPS = 4 };

struct Analysis {
  FLT window[SAMPLES];
  SIRNO_Complex_FLT twiddle[QUARTER], splitA[QUARTER], splitB[QUARTER];
  SIRNO_ThirdOctaveParams_FLT params;
};

static void prepare(struct Analysis* a, FLT sampleFreq, int32_t firstBand, int32_t lastBand) {
  uint32_t i;
  /* 0.5 (1 - cos): a difference then a halving, which no build contracts. */
  for (i = 0; i < SAMPLES; ++i) a->window[i] = (1.0f - sirno_vec_cos64(i)) * 0.5f;
  sirno_vec_real_fft_tables(SAMPLES, a->twiddle, a->splitA, a->splitB);
  a->params.fftLength = SAMPLES;
  a->params.window = a->window;
  a->params.twiddle = a->twiddle;
  a->params.splitA = a->splitA;
  a->params.splitB = a->splitB;
  a->params.firstBand = firstBand;
  a->params.lastBand = lastBand;
  a->params.sampleFreq = sampleFreq;
}

static void fill(FLT* data, uint32_t seed) {
  uint32_t i;
  for (i = 0; i < SAMPLES; ++i) data[i] = sirno_vec_sample(&seed);
}

static void levels_case(FLT sampleFreq, int32_t firstBand, int32_t lastBand) {
  struct Analysis a;
  FLT data[SAMPLES], out[MAX_BANDS];
  uint32_t written, b;
  prepare(&a, sampleFreq, firstBand, lastBand);
  fill(data, sirno_vec_bits(sampleFreq));
  written = SIRNO_ThirdOctave_FLT(data, out, 1.5f, &a.params);
  oxvec_case("SIRNO_ThirdOctave_FLT_bands");
  oxvec_in32(OXLEN_WrapS32(sirno_vec_bits(sampleFreq)));
  oxvec_in32(firstBand);
  oxvec_in32(lastBand);
  oxvec_out32((int32_t)written);
  oxvec_end();
  for (b = 0; b < written; ++b) {
    oxvec_case("SIRNO_ThirdOctave_FLT");
    oxvec_in32(OXLEN_WrapS32(sirno_vec_bits(sampleFreq)));
    oxvec_in32(firstBand + (int32_t)b);
    sirno_vec_out_on_scale(out[b], LEVEL_SCALE, LEVEL_ULPS);
    oxvec_end();
  }
}

/* Result, then 1 when neither the block nor the output changed. */
static void refusal_case(FLT sampleFreq, int32_t firstBand, int32_t lastBand) {
  struct Analysis a;
  FLT data[SAMPLES], before[SAMPLES], out[MAX_BANDS];
  uint32_t written, i;
  int32_t untouched = 1;
  prepare(&a, sampleFreq, firstBand, lastBand);
  fill(data, 0x0c7u);
  for (i = 0; i < SAMPLES; ++i) before[i] = data[i];
  for (i = 0; i < MAX_BANDS; ++i) out[i] = -1.0f;
  written = SIRNO_ThirdOctave_FLT(data, out, 1.0f, &a.params);
  for (i = 0; i < SAMPLES; ++i)
    if (sirno_vec_bits(data[i]) != sirno_vec_bits(before[i])) untouched = 0;
  for (i = 0; i < MAX_BANDS; ++i)
    if (out[i] != -1.0f) untouched = 0;
  oxvec_case("SIRNO_ThirdOctave_FLT_refused");
  oxvec_in32(OXLEN_WrapS32(sirno_vec_bits(sampleFreq)));
  oxvec_in32(firstBand);
  oxvec_in32(lastBand);
  oxvec_out32((int32_t)written);
  oxvec_out32(untouched);
  oxvec_end();
}

void oxvec_group_sirno_thirdoctave_flt(void) {
  levels_case(48000.0f, 0, 13); /* bands 0, 1 and 3 hold no bin */
  levels_case(16000.0f, -4, 8);
  refusal_case(48000.0f, -17, 0);
  refusal_case(48000.0f, 0, 15);
  refusal_case(48000.0f, 5, 4);
  refusal_case(48000.0f, -1, 5); /* lowest edge at 0.94 bins */
  refusal_case(48000.0f, 0, 14); /* highest edge at 38 bins */
  refusal_case(45000.0f, 0, 13); /* highest edge at 32.2 bins */
  refusal_case(0.0f, 0, 13);
  refusal_case(-48000.0f, 0, 13);
}
