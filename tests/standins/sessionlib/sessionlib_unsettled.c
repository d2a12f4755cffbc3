/* A session library whose target state never settles: every call of
   get_target_state reports another change, and the target stays halted.
   The real stack cannot be made to do this. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

static uint32_t polls;

EXPORT uint32_t get_target_state(void) {
  ++polls;
  return polls % 2; /* 0 and 1: changes, never the settled 9, 10 or 11 */
}

EXPORT uint8_t target_running(void) { return 0; }

/* How often the state was asked, for the test. */
EXPORT uint32_t kvstandin_state_polls(void) { return polls; }
