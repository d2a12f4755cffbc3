/* Stand-in libmx: double matrices, column by column, with 32-bit
 * dimensions. */
#include "mx_standin.h"

#include <stdlib.h>

/* A matrix with its row count in dims[0] and column count in dims[1]. imaginary is NULL for a real
   array, which is all that mxIsComplex tests. The array owns both data blocks. */
struct mxArray_tag {
  int dims[2];
  double* real;
  double* imaginary;
};

mxArray* mxCreateDoubleMatrix_700(int rows, int columns, mxComplexity complexity) {
  mxArray* array;
  size_t count;
  if (rows < 0 || columns < 0) return NULL;
  array = calloc(1, sizeof *array);
  if (array == NULL) return NULL;
  /* Widened before multiplying, so the product is not limited to the range of int. */
  count = (size_t)rows * (size_t)columns;
  array->dims[0] = rows;
  array->dims[1] = columns;
  /* One element at least, so that an empty array still has a data pointer. */
  array->real = calloc(count > 0 ? count : 1, sizeof(double));
  /* For a real array the pointer keeps the NULL that calloc gave the struct. */
  if (complexity == mxCOMPLEX) array->imaginary = calloc(count > 0 ? count : 1, sizeof(double));
  if (array->real == NULL || (complexity == mxCOMPLEX && array->imaginary == NULL)) {
    /* Works on a half-built array, since free ignores NULL. */
    mxDestroyArray(array);
    return NULL;
  }
  return array;
}

void mxDestroyArray(mxArray* array) {
  if (array == NULL) return;
  free(array->real);
  free(array->imaginary);
  free(array);
}

int mxIsNumeric(const mxArray* array) { return array != NULL; }
int mxIsComplex(const mxArray* array) { return array->imaginary != NULL; }
/* One zero dimension is enough: a 0 by 3 matrix is empty. */
int mxIsEmpty(const mxArray* array) { return array->dims[0] == 0 || array->dims[1] == 0; }
size_t mxGetM(const mxArray* array) { return (size_t)array->dims[0]; }
size_t mxGetN(const mxArray* array) { return (size_t)array->dims[1]; }
double* mxGetPr(const mxArray* array) { return array->real; }
double* mxGetPi(const mxArray* array) { return array->imaginary; }
const int* mxGetDimensions_700(const mxArray* array) { return array->dims; }

/* Zeroed memory that the caller releases with mxFree; no array keeps track of it. */
void* mxCalloc(size_t count, size_t size) { return calloc(count, size); }
void mxFree(void* memory) { free(memory); }
