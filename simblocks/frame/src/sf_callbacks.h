/* The block callbacks, under the simulator's names, run from the block's
 * declaration (sf_block). sf_entry.c calls them. */
#ifndef SF_CALLBACKS_H
#define SF_CALLBACKS_H

#include "sf_record.h"

/* The block's option word: exception-free code, callable from conditionally
 * executed subsystems, works with code reuse, inlined for code generation,
 * its code-generation template also used in accelerated simulation, and no
 * constant sample time. */
#define SF_BLOCK_OPTIONS 0x22081022u
/* The simulator version the blocks were made for. */
#define SF_MADE_FOR_VERSION "8.3"

void mdlCheckParameters(SfRecord* S);
void mdlInitializeSizes(SfRecord* S);
void mdlInitializeSampleTimes(SfRecord* S);
void mdlSetWorkWidths(SfRecord* S);
void mdlOutputs(SfRecord* S, int tid);
void mdlTerminate(SfRecord* S);

#endif
