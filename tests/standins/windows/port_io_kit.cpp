// A port I/O kit of our own for the tests under wine ("tvichw32.dll"). The
// test tells it, through its kvfake_ entries, whether its driver is active
// and which LPT bases it finds, and asks how many objects it made.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kv/winapi/port_io_kit_abi.h"

#define CHECK_ABI(name) \
  static_assert(std::is_same_v<decltype(name), name##_Fn>, #name " does not match the binding")

namespace {

struct Settings {
  bool active = true;
  std::vector<std::uint16_t> bases;
  int created = 0;
};

Settings& settings() {
  static Settings s;
  return s;
}

struct Kit {
  bool driver_open = false;
  int lpt = 0;
  bool hard_access = false;
};

Kit& kit(void* object) { return *static_cast<Kit*>(object); }

}  // namespace

extern "C" {

void kvfake_port_io_kit_configure(int active, const std::uint16_t* bases, int count) {
  settings().active = active != 0;
  settings().bases.assign(bases, bases + count);
}
int kvfake_port_io_kit_created() { return settings().created; }

void* TVicHw32_Create() {
  ++settings().created;
  return new Kit;
}
void TVicHw32_OpenDriver(void* object) { kit(object).driver_open = true; }
int TVicHw32_ActiveHW(void* object) { return kit(object).driver_open && settings().active; }
int TVicHw32_LPTNumPorts(void*) { return static_cast<int>(settings().bases.size()); }
void TVicHw32_SetLPTNumber(void* object, int lpt) { kit(object).lpt = lpt; }
std::uint16_t TVicHw32_LPTBasePort(void* object) {
  const int lpt = kit(object).lpt;
  return lpt >= 1 && lpt <= static_cast<int>(settings().bases.size()) ? settings().bases[lpt - 1] : 0;
}
void TVicHw32_SetHardAccess(void* object, int on) { kit(object).hard_access = on != 0; }
void TVicHw32_CloseDriver(void* object) { kit(object).driver_open = false; }
void TVicHw32_Free(void* object) { delete static_cast<Kit*>(object); }

}  // extern "C"

CHECK_ABI(TVicHw32_Create);
CHECK_ABI(TVicHw32_OpenDriver);
CHECK_ABI(TVicHw32_ActiveHW);
CHECK_ABI(TVicHw32_LPTNumPorts);
CHECK_ABI(TVicHw32_SetLPTNumber);
CHECK_ABI(TVicHw32_LPTBasePort);
CHECK_ABI(TVicHw32_SetHardAccess);
CHECK_ABI(TVicHw32_CloseDriver);
CHECK_ABI(TVicHw32_Free);
