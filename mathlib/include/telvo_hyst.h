/* Two-threshold hysteresis switch. Between the thresholds the previous
 * output holds; with overlapping thresholds the upper test wins.
 * No Init: `state` is the output it starts from. */
#ifndef TELVO_HYST_H
#define TELVO_HYST_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_HystParams_F32 {
  F32 upperThreshold;
  F32 lowerThreshold;
  F32 highValue;
  F32 lowValue;
  F32 state;
} TELVO_HystParams_F32;

typedef struct TELVO_HystParams_F16 {
  F16 upperThreshold;
  F16 lowerThreshold;
  F16 highValue;
  F16 lowValue;
  F16 state;
} TELVO_HystParams_F16;

typedef struct TELVO_HystParams_FLT {
  FLT upperThreshold;
  FLT lowerThreshold;
  FLT highValue;
  FLT lowValue;
  FLT state;
} TELVO_HystParams_FLT;

/* The output, also stored in state. FLT: a NaN keeps state. */
F32 TELVO_Hyst_F32(F32 x, TELVO_HystParams_F32 *params);
F16 TELVO_Hyst_F16(F16 x, TELVO_HystParams_F16 *params);
FLT TELVO_Hyst_FLT(FLT x, TELVO_HystParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
