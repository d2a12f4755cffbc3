/* The stand-in libmex: mexErrMsgTxt keeps the message of the current call
 * for the host. */
#ifndef MEX_STANDIN_H
#define MEX_STANDIN_H

#include "mx_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first message since the last clear, or NULL. */
const char* kvmex_error(void);
void kvmex_clear_error(void);

#ifdef __cplusplus
}
#endif

#endif
