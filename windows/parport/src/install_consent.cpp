/*
 * Keeps one process-wide yes or no, which starts as no and is read by giveio_install_service
 * before it creates a service.
 */
#include "kv/parport/install_consent.h"

#include "kv/unit_state.h"

namespace kv::parport {
namespace {

struct InstallConsentState {
  bool allowed = false;
};

InstallConsentState& state() {
  static UnitState<InstallConsentState> s;
  return *s;
}

}  // namespace

void set_driver_install_allowed(bool allowed) { state().allowed = allowed; }
bool driver_install_allowed() { return state().allowed; }

}  // namespace kv::parport
