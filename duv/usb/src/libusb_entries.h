// The 24 entries of the libusb 0.1 API, bound by name in this order. The
// failure values are what a call gives while its entry is missing.
#pragma once

#include <cstddef>

#include "kv/dyn_lib.h"
#include "kv/usb/libusb_records.h"

namespace kv::usb {

struct LibusbEntries : DynTable {
  using Handle = LibusbDeviceHandle*;
  DynEntry<void()> usb_init{*this, "usb_init"};
  DynEntry<void(int)> usb_set_debug{*this, "usb_set_debug"};
  DynEntry<LibusbDevice*(Handle)> usb_device{*this, "usb_device", nullptr};
  DynEntry<int()> usb_find_busses{*this, "usb_find_busses", 0};
  DynEntry<int()> usb_find_devices{*this, "usb_find_devices", 0};
  DynEntry<LibusbBus*()> usb_get_busses{*this, "usb_get_busses", nullptr};
  DynEntry<Handle(LibusbDevice*)> usb_open{*this, "usb_open", nullptr};
  DynEntry<int(Handle)> usb_close{*this, "usb_close", -1};
  DynEntry<int(Handle, int, int, char*, std::size_t)> usb_get_string{*this, "usb_get_string", -1};
  DynEntry<int(Handle, int, char*, std::size_t)> usb_get_string_simple{*this, "usb_get_string_simple", -1};
  DynEntry<int(Handle, int, unsigned char, unsigned char, void*, int)> usb_get_descriptor_by_endpoint{
      *this, "usb_get_descriptor_by_endpoint", -1};
  DynEntry<int(Handle, unsigned char, unsigned char, void*, int)> usb_get_descriptor{
      *this, "usb_get_descriptor", -1};
  DynEntry<int(Handle, int, int, int, int, char*, int, int)> usb_control_msg{*this, "usb_control_msg", -1};
  DynEntry<int(Handle, int, char*, int, int)> usb_bulk_write{*this, "usb_bulk_write", -1};
  DynEntry<int(Handle, int, char*, int, int)> usb_bulk_read{*this, "usb_bulk_read", -1};
  DynEntry<int(Handle, int, char*, int, int)> usb_interrupt_write{*this, "usb_interrupt_write", -1};
  DynEntry<int(Handle, int, char*, int, int)> usb_interrupt_read{*this, "usb_interrupt_read", -1};
  DynEntry<int(Handle, int)> usb_set_configuration{*this, "usb_set_configuration", -1};
  DynEntry<int(Handle, int)> usb_claim_interface{*this, "usb_claim_interface", -1};
  DynEntry<int(Handle, int)> usb_release_interface{*this, "usb_release_interface", -1};
  DynEntry<int(Handle, int)> usb_set_altinterface{*this, "usb_set_altinterface", -1};
  DynEntry<int(Handle, unsigned int)> usb_resetep{*this, "usb_resetep", -1};
  DynEntry<int(Handle, unsigned int)> usb_clear_halt{*this, "usb_clear_halt", -1};
  DynEntry<int(Handle)> usb_reset{*this, "usb_reset", -1};
};

}  // namespace kv::usb
