/* The cores without an FPU count no FLT function. */
#include "mathlib_count.h"

void mathlib_count_prepare_float(void) {}

const struct mathlib_count_entry* const mathlib_count_float = 0;
const unsigned mathlib_count_float_count = 0;
