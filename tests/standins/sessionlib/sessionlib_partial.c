/* A session library with a few of its exports, and without
   enable_test_interface: what the server's binding does with names a
   library lacks. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT const char* copyright(void) { return "stand-in session library"; }

EXPORT uint32_t get_target_state(void) { return 3; }

EXPORT uint8_t special_features(uint32_t code, uint8_t set, void* value) {
  (void)set;
  (void)value;
  return code == 0x12345678u;
}
