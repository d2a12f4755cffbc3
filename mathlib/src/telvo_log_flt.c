/* Float base-10 logarithm of one value and of an array, and their tables. */
#include "telvo_log.h"

#include "telvo_log_kernel.h"

const TELVO_Log10CoefTable_FLT flttelvoLog10Coef = {
    {0.0709828213f, -0.117650896f, 0.146890536f, -0.216900006f, 0.434267431f}};
const TELVO_VLog10CoefTable_FLT flttelvoVLog10Coef = {
    {0.0709828213f, -0.117650896f, 0.146890536f, -0.216900006f, 0.434267431f}};

FLT TELVO_Log10_FLT(FLT x, const TELVO_Log10CoefTable_FLT *table) { return telvo_log10_flt(x, table->coef); }

/* Eight elements, two vectors of four on the cores with SIMD registers. As a
 * struct of floats it may alias the caller's array, and copying it whole lets
 * the compiler move it with vector loads and stores. */
typedef struct {
  float value[8];
} telvo_log_block;

enum { TELVO_LOG_BLOCK = sizeof(telvo_log_block) / sizeof(float) };

void TELVO_VLog10_FLT(FLT *data, uint32_t count, const TELVO_VLog10CoefTable_FLT *table) {
  float c[5];
  uint32_t i, j;
  /* Local coefficients: the compiler need not fear that a store into the
   * array changes them, so the block loop vectorises. */
  for (j = 0; j < 5; ++j) c[j] = table->coef[j];
  for (i = 0; count - i >= TELVO_LOG_BLOCK; i += TELVO_LOG_BLOCK) {
    telvo_log_block *at = (telvo_log_block *)(data + i);
    telvo_log_block block = *at;
    for (j = 0; j < TELVO_LOG_BLOCK; ++j) block.value[j] = telvo_log10_flt(block.value[j], c);
    *at = block;
  }
  /* The elements after the last full block are converted too. */
  for (; i < count; ++i) data[i] = telvo_log10_flt(data[i], c);
}
