// The 24 entries of the libusb 0.1 API, bound by name in this order. The
// failure values are what a call gives while its entry is missing.
#pragma once

#include "kv/dyn_lib.h"
#include "kv/usb/libusb01_abi.h"

namespace kv::usb {

// Pairs each libusb function type with the symbol it is looked up by and, for calls that return
// something, the result to give when the symbol is absent. The members pass *this to their
// entries, which works because the DynTable base is constructed before them.
struct LibusbEntries : DynTable {
  DynEntry<usb_init_fn> usb_init{*this, "usb_init"};
  DynEntry<usb_set_debug_fn> usb_set_debug{*this, "usb_set_debug"};
  DynEntry<usb_device_fn> usb_device{*this, "usb_device", nullptr};
  // In libusb 0.1 these two calls count changes since the last scan, so 0 reads as nothing new on
  // the bus.
  DynEntry<usb_find_busses_fn> usb_find_busses{*this, "usb_find_busses", 0};
  DynEntry<usb_find_devices_fn> usb_find_devices{*this, "usb_find_devices", 0};
  // A null list head ends a caller's loop before its first pass.
  DynEntry<usb_get_busses_fn> usb_get_busses{*this, "usb_get_busses", nullptr};
  DynEntry<usb_open_fn> usb_open{*this, "usb_open", nullptr};
  // libusb 0.1 reports errors as negative numbers, so -1 fails the same result < 0 test as a real
  // error.
  DynEntry<usb_close_fn> usb_close{*this, "usb_close", -1};
  DynEntry<usb_get_string_fn> usb_get_string{*this, "usb_get_string", -1};
  DynEntry<usb_get_string_simple_fn> usb_get_string_simple{*this, "usb_get_string_simple", -1};
  DynEntry<usb_get_descriptor_by_endpoint_fn> usb_get_descriptor_by_endpoint{
      *this, "usb_get_descriptor_by_endpoint", -1};
  DynEntry<usb_get_descriptor_fn> usb_get_descriptor{*this, "usb_get_descriptor", -1};
  DynEntry<usb_control_msg_fn> usb_control_msg{*this, "usb_control_msg", -1};
  // The four transfers share one function type, so the compiler cannot notice a swapped name; the
  // string alone decides direction and pipe.
  DynEntry<usb_transfer_fn> usb_bulk_write{*this, "usb_bulk_write", -1};
  DynEntry<usb_transfer_fn> usb_bulk_read{*this, "usb_bulk_read", -1};
  DynEntry<usb_transfer_fn> usb_interrupt_write{*this, "usb_interrupt_write", -1};
  DynEntry<usb_transfer_fn> usb_interrupt_read{*this, "usb_interrupt_read", -1};
  DynEntry<usb_handle_int_fn> usb_set_configuration{*this, "usb_set_configuration", -1};
  DynEntry<usb_handle_int_fn> usb_claim_interface{*this, "usb_claim_interface", -1};
  DynEntry<usb_handle_int_fn> usb_release_interface{*this, "usb_release_interface", -1};
  DynEntry<usb_handle_int_fn> usb_set_altinterface{*this, "usb_set_altinterface", -1};
  DynEntry<usb_handle_endpoint_fn> usb_resetep{*this, "usb_resetep", -1};
  DynEntry<usb_handle_endpoint_fn> usb_clear_halt{*this, "usb_clear_halt", -1};
  DynEntry<usb_reset_fn> usb_reset{*this, "usb_reset", -1};
};

}  // namespace kv::usb
