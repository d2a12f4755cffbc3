/* The running test algorithm with one command buffer. */
#define KVALGO_ONE_BUFFER
#include "running_algorithm.c"
