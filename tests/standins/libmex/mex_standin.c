/* Stand-in libmex. A call's first error stands: it is the one that ended
 * the call. */
#include "mex_standin.h"

#include <string.h>

static struct {
  char message[512];
  int set;
} mex_state;

void mexErrMsgTxt(const char* message) {
  if (mex_state.set) return;
  strncpy(mex_state.message, message != NULL ? message : "", sizeof mex_state.message - 1);
  mex_state.message[sizeof mex_state.message - 1] = '\0';
  mex_state.set = 1;
}

const char* kvmex_error(void) { return mex_state.set ? mex_state.message : NULL; }

void kvmex_clear_error(void) {
  mex_state.set = 0;
  mex_state.message[0] = '\0';
}
