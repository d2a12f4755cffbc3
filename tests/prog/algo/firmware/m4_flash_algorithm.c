/* The running algorithm that ships beside the emulated M4's description:
   the tests' algorithm without its test switches. */
#include "running_algorithm.c"
