/* What only the tests' build of the running algorithm does (built with
   KVALGO_TEST_SWITCHES): count its enables, keep the clock value it was
   given and pad the lengths it reports, through words in RAM that a test
   reads and sets. The build that ships reads and writes no RAM but what the
   engine hands it (mailboxes, buffers, the structure area it reports), so a
   user's program that left values there cannot change what it does. */
#ifndef KVALGO_TEST_SWITCHES_H
#define KVALGO_TEST_SWITCHES_H

#include "algorithm_memory.h"

#ifdef KVALGO_TEST_SWITCHES
#define KVALGO_COUNT_ENABLE() (KVALGO_WORD(KVALGO_ENABLE_COUNT)++)
#define KVALGO_KEEP_CLOCK(value) (KVALGO_WORD(KVALGO_RUNNING_CLOCK) = (value))
#define KVALGO_REPORT_PADDING_VALUE KVALGO_WORD(KVALGO_REPORT_PADDING)
#else
#define KVALGO_COUNT_ENABLE() ((void)0)
#define KVALGO_KEEP_CLOCK(value) ((void)(value))
#define KVALGO_REPORT_PADDING_VALUE 0u
#endif

#endif
