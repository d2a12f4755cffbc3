#include "kv/parport/install_consent.h"

#include "kv/parport/internal/parport_reset.h"

namespace kv::parport {
namespace {

struct InstallConsentState {
  bool allowed = false;
};

InstallConsentState& state() {
  static InstallConsentState s;
  return s;
}

}  // namespace

void set_driver_install_allowed(bool allowed) { state().allowed = allowed; }
bool driver_install_allowed() { return state().allowed; }

namespace internal {
void reset_install_consent() { state() = InstallConsentState{}; }
}  // namespace internal

}  // namespace kv::parport
