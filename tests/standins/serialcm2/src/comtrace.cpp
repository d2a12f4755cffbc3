// The trace entry, in a file of its own so that a test build can leave it out.
#include "export.h"

SERIALCM2_EXPORT void comtrace(const char*) {}
SERIALCM2_CHECK_ABI(comtrace);
