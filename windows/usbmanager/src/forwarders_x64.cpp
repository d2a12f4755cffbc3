// The forwarding exports (64-bit Windows). Each jumps to the kit's entry of
// its name, so the caller's arguments reach the kit untouched, registers and
// stack alike, whatever the kit's signature; while no library is loaded it
// answers at once without calling anything.
#include <cstddef>

#include "kit_entries.h"
#include "kv/usbmanager/usbmanager_state.h"

#define KV_USBMGR_STATUS_OFFSET 288
#define KV_USBMGR_LOADED_OFFSET 292
static_assert(sizeof(void*) == 8, "the forwarders are written for the 64-bit Windows ABI");
static_assert(offsetof(kv::usbmanager::UsbmgrState, required) == 0);
static_assert(offsetof(kv::usbmanager::UsbmgrState, last_status) == KV_USBMGR_STATUS_OFFSET);
static_assert(offsetof(kv::usbmanager::UsbmgrState, loaded) == KV_USBMGR_LOADED_OFFSET);

#define KV_TEXT(x) KV_TEXT_OF(x)
#define KV_TEXT_OF(x) #x

#define KV_NOT_LOADED_status "movl usbmgr_state+" KV_TEXT(KV_USBMGR_STATUS_OFFSET) "(%rip), %eax\n\t"
#define KV_NOT_LOADED_zero "xorl %eax, %eax\n\t"

// clang-format off
#define KV_FORWARD(name, slot, not_loaded)                                    \
  extern "C" __attribute__((naked)) void name() {                             \
    asm("cmpb $0, usbmgr_state+" KV_TEXT(KV_USBMGR_LOADED_OFFSET) "(%rip)\n\t" \
        "je 1f\n\t"                                                            \
        "jmp *usbmgr_state+" KV_TEXT(slot) "*8(%rip)\n"                        \
        "1:\n\t" not_loaded "ret");                                           \
  }
// clang-format on

#define KV_FORWARDER(name, slot, answer) KV_FORWARDER_##answer(name, slot)
#define KV_FORWARDER_status(name, slot) KV_FORWARD(name, slot, KV_NOT_LOADED_status)
#define KV_FORWARDER_zero(name, slot) KV_FORWARD(name, slot, KV_NOT_LOADED_zero)
#define KV_FORWARDER_init(name, slot)

KV_USBMGR_REQUIRED_ENTRIES(KV_FORWARDER)

// Exported, but the kit's entry of this name is not resolved.
extern "C" void ThreadStop() {}
