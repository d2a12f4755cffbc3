/* The runner on a system with an operating system (the host, qemu user mode). */
#include <stdio.h>

#include "oxvec.h"

void oxvec_platform_write(const char* buf, unsigned n) { fwrite(buf, 1, n, stdout); }

int main(int argc, char** argv) {
  int status = oxvec_run(argc, argv);
  return fflush(stdout) == 0 ? status : 1;
}
