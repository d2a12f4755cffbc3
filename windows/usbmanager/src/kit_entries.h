// The driver kit's entries that this library resolves, in resolution order,
// with each slot's number and what its export answers while no kit library
// is loaded: `status` the last WDU_Init status (never 0, the kit's success),
// `zero` a null pointer or nothing, `init` WDU_Init itself (not forwarded).
#pragma once

#define KV_USBMGR_REQUIRED_ENTRIES(X)    \
  X(Stat2Str, 0, zero)                   \
  X(EventRegister, 1, status)            \
  X(EventUnregister, 2, status)          \
  X(EventAlloc, 3, zero)                 \
  X(EventFree, 4, zero)                  \
  X(EventDup, 5, zero)                   \
  X(WDU_Init, 6, init)                   \
  X(WDU_Uninit, 7, zero)                 \
  X(WDU_GetDeviceInfo, 8, status)        \
  X(WDU_SetInterface, 9, status)         \
  X(WDU_ResetPipe, 10, status)           \
  X(WDU_ResetDevice, 11, status)         \
  X(WDU_Wakeup, 12, status)              \
  X(WDU_Transfer, 13, status)            \
  X(WDU_HaltTransfer, 14, status)        \
  X(WDU_TransferDefaultPipe, 15, status) \
  X(WDU_TransferBulk, 16, status)        \
  X(WDU_TransferIsoch, 17, status)       \
  X(WDU_TransferInterrupt, 18, status)   \
  X(ThreadStart, 19, status)             \
  X(ThreadWait, 20, zero)                \
  X(OsEventCreate, 21, status)           \
  X(OsEventClose, 22, zero)              \
  X(OsEventWait, 23, status)             \
  X(OsEventSignal, 24, status)           \
  X(FreeDllPtr, 25, zero)

// Resolved when present, neither exported nor called.
#define KV_USBMGR_OPTIONAL_ENTRIES(X) \
  X(WDU_StreamOpen)                   \
  X(WDU_StreamClose)                  \
  X(WDU_StreamFlush)                  \
  X(WDU_StreamRead)                   \
  X(WDU_StreamWrite)                  \
  X(WDU_StreamStart)                  \
  X(WDU_StreamStop)                   \
  X(WDU_StreamGetStatus)
