/* The C exports of libdebugcore built so far, for hosts that bind them by
 * name. Each NAME_fn is the export's function type: the declarations below
 * use it, and a host that binds with dlsym keeps a NAME_fn* pointer.
 *
 * Booleans are one byte: 0 FALSE, 1 returned for TRUE, any non-zero argument
 * TRUE. Texts are NUL-terminated and owned by the caller. No exception ever
 * leaves an export: a caught one sets exception_flag (offset 282) of the
 * host's vesk_data_struct and gives the export's failure value. */
#ifndef KV_DEBUGCORE_API_H
#define KV_DEBUGCORE_API_H

#include <stdint.h>

#include "kv/host_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* execute_command results. */
#define KV_COMMAND_EXECUTED 0
#define KV_COMMAND_EXECUTED_REFRESH 2
#define KV_COMMAND_NOT_RECOGNISED (-1)

/* special_features codes of the host's debug output. */
#define KV_FEATURE_DETACH_DEBUG_OUTPUT 0x41000001u
#define KV_FEATURE_ATTACH_DEBUG_OUTPUT 0x77007700u /* data: void (*)(const char* line) */

typedef uint8_t init_interface_fn(callback_struct_type* callbacks, uint32_t tgt_coremode);
typedef uint8_t close_interface_fn(void);
typedef int32_t execute_command_fn(const char* command_line);
typedef void internal_refresh_cpu_values_fn(void);
typedef uint32_t get_cycles_fn(void);
typedef void save_connection_information_to_ini_fn(void);
typedef void load_connection_information_from_ini_fn(void);
typedef void show_communication_dialog_fn(void);
typedef uint8_t control_cache_fn(uint32_t first, uint32_t second);
typedef void debug_add_low_level_menus_fn(void);
typedef int32_t HTITSE_Initialize_fn(void* first, void* second);
typedef int32_t HTITSE_Close_fn(void);
typedef int32_t HTITSE_Enable_fn(uint32_t value);
typedef int32_t HTITSE_Update_fn(uint32_t value, void* first, void* second);
typedef uint8_t special_features_fn(uint32_t code, uint8_t set_feature, void* data);

init_interface_fn init_interface;
close_interface_fn close_interface;
execute_command_fn execute_command;
internal_refresh_cpu_values_fn internal_refresh_cpu_values;
get_cycles_fn get_cycles;
save_connection_information_to_ini_fn save_connection_information_to_ini;
load_connection_information_from_ini_fn load_connection_information_from_ini;
show_communication_dialog_fn show_communication_dialog;
control_cache_fn control_cache;
debug_add_low_level_menus_fn debug_add_low_level_menus;
HTITSE_Initialize_fn HTITSE_Initialize;
HTITSE_Close_fn HTITSE_Close;
HTITSE_Enable_fn HTITSE_Enable;
HTITSE_Update_fn HTITSE_Update;
special_features_fn special_features;

#ifdef __cplusplus
}
#endif

#endif /* KV_DEBUGCORE_API_H */
