/* The C interface of the programming library flashprog: thirteen exports,
 * one function type NAME_fn each, for C and C++ hosts: the declarations
 * below use it, and a host that binds with dlsym keeps a NAME_fn* pointer.
 * The records a host hands over are in kv/host_records.h. Booleans are one
 * byte, 0 or 1. */
#ifndef KV_FLASHPROG_API_H
#define KV_FLASHPROG_API_H

#include <stdint.h>

#include "kv/host_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* prog_special_features codes. */
#define KV_PROG_FEATURE_DETACH_DEBUG_OUTPUT 0x41000001u
/* The pointer value is the host's debug-output procedure, void (*)(const char* line). */
#define KV_PROG_FEATURE_ATTACH_DEBUG_OUTPUT 0x77007700u
/* The pointer value is the address of a `const prog_verified_ranges*`. */
#define KV_PROG_FEATURE_VERIFIED_CRC_RANGES 0x78434239u

/* The pointer value is the address of a `const prog_verified_ranges*` that
 * lists the selected module's user addresses (no range before a CM); valid
 * until the next command line. */
#define KV_PROG_FEATURE_MODULE_RANGES 0x784D4F44u

/* Inclusive address ranges: the blocks whose checksum the last VC verified,
 * or the module's addresses; valid until the next command line, so the host
 * copies them at once. */
typedef struct prog_verified_range {
  uint32_t start;
  uint32_t end;
} prog_verified_range;

typedef struct prog_verified_ranges {
  uint32_t count;
  const prog_verified_range* ranges;
} prog_verified_ranges;

typedef uint8_t prog_init_interface_fn(callback_struct_type* callbacks, int32_t host_value);
typedef void prog_close_interface_fn(void);
typedef void prog_load_connection_information_from_ini_fn(void);
typedef void prog_save_connection_information_to_ini_fn(void);
typedef void prog_show_main_window_fn(void);
typedef void prog_hide_main_window_fn(void);
typedef void prog_clear_object_info_fn(void);
typedef void prog_add_byte_to_data_storage_fn(uint32_t address, uint8_t value);
typedef void prog_done_adding_bytes_to_storage_fn(void);
/* 0 success, else the error code of the line. */
typedef int32_t prog_execute_command_fn(const char* command_line);
typedef void prog_add_low_level_menus_fn(void);
typedef void prog_clear_programming_error_fn(void);
typedef uint8_t prog_special_features_fn(uint32_t code, uint8_t set_feature, void* value);

prog_init_interface_fn prog_init_interface;
prog_close_interface_fn prog_close_interface;
prog_load_connection_information_from_ini_fn prog_load_connection_information_from_ini;
prog_save_connection_information_to_ini_fn prog_save_connection_information_to_ini;
prog_show_main_window_fn prog_show_main_window;
prog_hide_main_window_fn prog_hide_main_window;
prog_clear_object_info_fn prog_clear_object_info;
prog_add_byte_to_data_storage_fn prog_add_byte_to_data_storage;
prog_done_adding_bytes_to_storage_fn prog_done_adding_bytes_to_storage;
prog_execute_command_fn prog_execute_command;
prog_add_low_level_menus_fn prog_add_low_level_menus;
prog_clear_programming_error_fn prog_clear_programming_error;
prog_special_features_fn prog_special_features;

#ifdef __cplusplus
}
#endif

#endif /* KV_FLASHPROG_API_H */
