// The stand-in kernel drivers' services in the wine prefix, handled with
// the service control manager directly (the test's own set-up, not the code
// under test).
#pragma once

#include <windows.h>

#include <string>

namespace kvtest {

enum class ServiceState { absent, stopped, running };

// Creates the kernel-driver service when missing; starts it when asked.
void install_driver_service(const std::string& name, const std::string& driver_path, bool start);
void remove_driver_service(const std::string& name);
ServiceState driver_service_state(const std::string& name);

}  // namespace kvtest
