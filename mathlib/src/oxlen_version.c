/* The version record. No library function reads it. */
#include "oxlen_version.h"

const OXLEN_VERSION_T OXLEN_version = {
    {0x90, 0x71, 0x77, 0x68},
    {1, 1, 11, 1, 1, 1},
    {0, 0, 0, 0, 0, 0},
};

const OXLEN_VERSION_T *OXLEN_GetVersion(void) { return &OXLEN_version; }
