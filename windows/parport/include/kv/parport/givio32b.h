// The GiveIO port I/O driver: opens its device, and on the NT family starts
// (and when missing installs) its service through the service control
// manager. Everything answers false or does nothing under WOW64.
//
// Installing is allowed only after a yes (driver_install_allowed) and only
// when the driver file lies at its fixed place in the Windows folder
// ("\SYSTEM32\DRIVERS\GIVEIO.SYS"). A service that was present stays; one
// that this run installed is stopped and deleted again only when a retry
// closes it.
#pragma once

namespace kv::parport {

// giveio_prepare unless under WOW64.
bool giveio_enable();
// True when the device is open (at once on a system that is not NT).
bool giveio_prepare();
// Closes the device; on NT, unless it opened without the service manager,
// stops the service and deletes it when this run installed it.
void giveio_close();

}  // namespace kv::parport
