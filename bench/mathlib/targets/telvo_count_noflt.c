/* The cores without an FPU count no FLT function. */
#include "telvo_count.h"

void telvo_count_prepare_float(void) {}

const struct telvo_count_entry *const telvo_count_float = 0;
const unsigned telvo_count_float_count = 0;
