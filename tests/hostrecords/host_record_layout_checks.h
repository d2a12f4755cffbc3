/* The layout of the records every plain-C host shares with a library,
 * checked against the documented numbers rather than against the header
 * alone. A host adds the fields it uses beyond these. */
#ifndef KV_TESTS_HOST_RECORD_LAYOUT_CHECKS_H
#define KV_TESTS_HOST_RECORD_LAYOUT_CHECKS_H

#include <stddef.h>

#include "kv/host_records.h"

_Static_assert(sizeof(callback_struct_type) == 120, "callback record");
_Static_assert(offsetof(callback_struct_type, log_output) == 0, "log output slot");
_Static_assert(offsetof(callback_struct_type, write_setting) == 16, "settings write slot");
_Static_assert(offsetof(callback_struct_type, read_setting) == 24, "settings read slot");
_Static_assert(offsetof(callback_struct_type, get_folder) == 32, "folder slot");
_Static_assert(offsetof(callback_struct_type, javalink_connected) == 48, "host-link query slot");
_Static_assert(offsetof(callback_struct_type, javalink_exchange) == 64, "host-link exchange slot");
_Static_assert(offsetof(callback_struct_type, vesk_data_struct_ptr) == 112, "state record slot");
_Static_assert(sizeof(vesk_data_struct) == 1399, "interface-state record");
_Static_assert(offsetof(vesk_data_struct, exception_flag) == 282, "exception flag");
_Static_assert(offsetof(vesk_data_struct, device) == 287, "device pointer");
_Static_assert(offsetof(vesk_data_struct, current_architecture_type) == 329, "architecture type");

#endif
