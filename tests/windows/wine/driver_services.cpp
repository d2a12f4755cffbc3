/*
 * Installs, removes and queries kernel-driver services, so that a test can put a service into a
 * known state and check what the code under test made of it. The functions share one service
 * manager handle, opened on first use and kept until the program ends. Each opens the service by
 * name anew and closes that handle on return, so no handle of theirs holds up a deletion. Failures
 * to install are reported as test failures, while removing an absent service does nothing.
 */
#include "driver_services.h"

#include <gtest/gtest.h>

namespace kvtest {
namespace {

// Owns one service handle and closes it once, which is why copying is deleted. Null is allowed and
// means that the open failed.
class Handle {
 public:
  explicit Handle(SC_HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

SC_HANDLE manager() {
  static Handle handle(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  return handle.get();
}

}  // namespace

void install_driver_service(const std::string& name, const std::string& driver_path, bool start) {
  SC_HANDLE created = CreateServiceA(manager(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     driver_path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // Creation fails when the service exists, and the existing one is then opened as it is: its old
  // driver path stays and `driver_path` has no effect.
  const Handle service(created != nullptr ? created
                                          : OpenServiceA(manager(), name.c_str(), SERVICE_ALL_ACCESS));
  ASSERT_NE(service.get(), nullptr) << name << ": " << GetLastError();
  // A service that already runs counts as started. A failed ASSERT leaves only this function, so
  // the calling test goes on.
  if (start && !StartServiceA(service.get(), 0, nullptr)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING)) << name;
  }
}

void remove_driver_service(const std::string& name) {
  const Handle service(OpenServiceA(manager(), name.c_str(), SERVICE_ALL_ACCESS));
  if (service.get() == nullptr) return;
  SERVICE_STATUS status{};
  // The result is ignored, because stopping a service that isn't running fails and it must be
  // deleted all the same.
  ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  DeleteService(service.get());
}

ServiceState driver_service_state(const std::string& name) {
  const Handle service(OpenServiceA(manager(), name.c_str(), SERVICE_QUERY_STATUS));
  if (service.get() == nullptr) return ServiceState::absent;
  SERVICE_STATUS status{};
  // A failed query leaves the zeroed status, which reads as stopped. So does a state in between,
  // such as start pending.
  QueryServiceStatus(service.get(), &status);
  return status.dwCurrentState == SERVICE_RUNNING ? ServiceState::running : ServiceState::stopped;
}

}  // namespace kvtest
