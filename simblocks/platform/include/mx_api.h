/* The numeric platform's array and error calls that a block plug-in uses,
 * and the plug-in's one entry point. Our own layer: the platform itself is
 * not on this machine, so a host of ours (the test host with its stand-in
 * libmx and libmex) plays it. Arrays are double matrices, real or complex,
 * with 32-bit dimensions (the "_700" forms). */
#ifndef MX_API_H
#define MX_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef enum mxComplexity { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* libmx */
int mxIsNumeric(const mxArray* array);
int mxIsComplex(const mxArray* array);
int mxIsEmpty(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
/* The real parts, column by column. */
double* mxGetPr(const mxArray* array);
/* The first two dimensions: rows, columns. */
const int* mxGetDimensions_700(const mxArray* array);
mxArray* mxCreateDoubleMatrix_700(int rows, int columns, mxComplexity complexity);
void* mxCalloc(size_t count, size_t size);

/* libmex: reports the error of the current call to the host. The host ends
 * the call when the entry point returns, so the caller returns at once. */
void mexErrMsgTxt(const char* message);

#if defined(_WIN32)
#define MEX_ENTRY __declspec(dllexport)
#else
#define MEX_ENTRY __attribute__((visibility("default")))
#endif

/* The plug-in's entry point; sf_record.h tells the calls a block answers. */
MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
