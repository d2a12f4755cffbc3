// The installed firmware writers of other units.
#include "kv/probe/firmware_writers.h"

namespace kv::probe {
namespace {
FirmwareWriters*& installed_writers() {
  static FirmwareWriters* writers = nullptr;
  return writers;
}
}  // namespace

FirmwareWriters* firmware_writers() { return installed_writers(); }

FirmwareWriters* set_firmware_writers(FirmwareWriters* writers) {
  FirmwareWriters* previous = installed_writers();
  installed_writers() = writers;
  return previous;
}

}  // namespace kv::probe
