// Whether this process may install the GiveIO driver service and write the
// port I/O kit's service key (both set up kernel drivers). No by default:
// the port layer passes on the user's setting.
#pragma once

namespace kv::parport {

void set_driver_install_allowed(bool allowed);
bool driver_install_allowed();

}  // namespace kv::parport
