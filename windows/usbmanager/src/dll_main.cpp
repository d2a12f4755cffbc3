// Loading the library starts the shared units it carries.
#include <windows.h>

#include "kv/usbmanager/shared_units.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    try {
      kv::usbmanager::initialize_shared_units();
    } catch (...) {
    }
  }
  return TRUE;
}
