/* Third-octave band levels of a block of samples. */
#ifndef SIRNO_THIRDOCTAVE_H
#define SIRNO_THIRDOCTAVE_H

#include <stdint.h>

#include "sirno_complex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The band edges in Hz: entry i = 1000 x 2^((2i - 33) / 6) in single
 * precision. Band b (-16 .. 14, centre 1000 x 2^(b/3) Hz) runs from entry
 * b + 16 to entry b + 17. */
extern const FLT fltLowFreqs[32];

/* Caller-owned settings; the field order is the interface. */
typedef struct SIRNO_ThirdOctaveParams_FLT {
  uint32_t fftLength;               /* N, a power of two, at least 4 */
  const FLT *window;                /* N factors applied before the transform */
  const SIRNO_Complex_FLT *twiddle; /* N/4 factors of the N/2-point FFT */
  const SIRNO_Complex_FLT *splitA;  /* split tables of the real FFT */
  const SIRNO_Complex_FLT *splitB;
  int32_t firstBand; /* first band reported, at least -16 */
  int32_t lastBand;  /* last band reported, at most 14 */
  FLT sampleFreq;    /* Hz */
} SIRNO_ThirdOctaveParams_FLT;

/* Windows and transforms data (N samples) in place and writes the level of
 * each band from firstBand to lastBand to out: sqrt(2 x scale / (N x
 * sampleFreq) x the summed power of the band's bins); a band without a bin
 * reads 0. Returns the number of bands written, or 0, with data and out
 * untouched, for a band range outside the table, a lowest edge below bin 1
 * or a highest edge at or above bin N/2. */
uint32_t SIRNO_ThirdOctave_FLT(FLT *data, FLT *out, FLT scale, const SIRNO_ThirdOctaveParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
