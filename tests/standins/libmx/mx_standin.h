/* The stand-in libmx: the array calls of mx_api.h over real or complex
 * double matrices, and what a host needs besides to make and free them. */
#ifndef MX_STANDIN_H
#define MX_STANDIN_H

#include "mx_api.h"

#ifdef __cplusplus
extern "C" {
#endif

void mxDestroyArray(mxArray* array);
/* The imaginary parts of a complex array, NULL for a real one. */
double* mxGetPi(const mxArray* array);
void mxFree(void* memory);

#ifdef __cplusplus
}
#endif

#endif
