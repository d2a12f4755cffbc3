/* The C exports of libdebugcore built so far, for hosts that bind them by
 * name. Each NAME_fn is the export's function type: the declarations below
 * use it, and a host that binds with dlsym keeps a NAME_fn* pointer.
 *
 * Booleans are one byte: 0 FALSE, 1 returned for TRUE, any non-zero argument
 * TRUE. Texts are NUL-terminated and owned by the caller. No exception ever
 * leaves an export: a caught one sets exception_flag (offset 282) of the
 * host's vesk_data_struct and gives the export's failure value.
 *
 * A host that binds by name and has exports of the same names itself (the
 * session library) defines KV_DEBUGCORE_TYPES_ONLY before including this
 * header: it then gets the types and codes without the declarations. */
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
/* special_features codes of the engine's own table (data layouts little-endian, packed). */
#define KV_FEATURE_CURRENT_CORE 0x40000050u        /* uint32_t core, counted from 1 */
#define KV_FEATURE_ADD_WATCHPOINT 0x40000055u      /* uint32_t start, uint32_t end, uint8_t access type */
#define KV_FEATURE_REMOVE_WATCHPOINTS 0x40000056u  /* uint32_t address */
#define KV_FEATURE_BREAKPOINT_SETTING 0x40000057u  /* uint32_t: 0 Auto, 1 hardware only, 2 software only */
#define KV_FEATURE_WATCHPOINT_HIT 0x40000058u      /* uint32_t address */
#define KV_FEATURE_FLOAT_REGISTER_PAIR 0x4000005Du /* uint32_t n, uint32_t S(2n), uint32_t S(2n+1) */
#define KV_FEATURE_COMPARATOR_COUNT 0x77000003u    /* uint32_t */
#define KV_FEATURE_CACHE_ENABLED 0x77000101u       /* uint8_t */
#define KV_FEATURE_STEP_OVER_START_BREAKPOINT 0x77000102u /* uint8_t */
/* special_features codes of the probe layer beyond the engine's table (among
 * them the device descriptions and cores by name 0x58004000..0x58004003, the
 * loop-back test 0x58005555, raw probe access 0x58005556..0x5800555B, the
 * support folder 0x58006000, the trace buffer size 0x42000005 and 64-bit
 * memory 0x59000002..0x59000003): data points to this record, whose values
 * and pointers the probe layer takes as they are. Without data both pointers
 * are NULL and the values 0. */
#define KV_FEATURE_LIST_DEVICE_DESCRIPTIONS 0x58004000u /* data: buffer, data2: filter, value1: limit */
#define KV_FEATURE_LOAD_DEVICE_DESCRIPTION 0x58004001u  /* data: vendor_family_part */
#define KV_FEATURE_LIST_CORE_NAMES 0x58004002u          /* data: text buffer, value1: limit */
#define KV_FEATURE_CORE_BY_NAME 0x58004003u             /* data: name; set: select, get: current */
#define KV_FEATURE_LOOPBACK_TEST 0x58005555u            /* data: bytes/s, data2: blocks/s (uint32_t) */
typedef struct kv_probe_feature_arguments {
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;
  void* data;
  void* data2;
} kv_probe_feature_arguments;

/* get_target_state: target_state_type values a host meets most. */
#define KV_TGT_RUNNING 0u
#define KV_TGT_HALTED 1u
#define KV_TGT_BREAKPOINT 3u
#define KV_TGT_NOCHANGE 9u
#define KV_TGT_NOT_CONNECTED 10u
#define KV_TGT_DEBUG_INTERFACE_NOT_DETECTED 11u

/* Memory: mem_result_type values, and the per-byte results of put_block and get_block. */
#define KV_MEM_OK 0u
#define KV_MEM_NO_ACCESS 1u
#define KV_MEM_BUS_ERROR 2u
#define KV_MEM_UNIMPLEMENTED 3u
#define KV_MEM_UNINITIALIZED 4u
#define KV_MEM_PROGRAMMING_ERROR 5u
#define KV_BYTE_TRANSFERRED 0u
#define KV_BYTE_FAILED 2u
#define KV_BYTE_REFUSED 5u
/* getmem_prim: a byte the target does not deliver. */
#define KV_UNREADABLE_BYTE 256u
/* Access-tag bits of the block calls: read exactly as asked (no widening to
 * aligned longwords), never re-read failed bytes with narrower accesses. */
#define KV_ACCESS_EXACT 0x10000u
#define KV_ACCESS_NO_CORRECTION 0x40000u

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
typedef uint32_t get_target_state_fn(void);
typedef uint8_t get_state_string_fn(char* buffer, uint32_t size);
typedef uint8_t target_halt_fn(void);
typedef uint8_t target_resume_fn(void);
typedef uint8_t target_step_fn(void);
typedef uint8_t target_reset_fn(void);
typedef uint8_t target_running_fn(void);
typedef uint8_t special_features_fn(uint32_t code, uint8_t set_feature, void* data);
typedef uint16_t getmem_prim_fn(uint32_t address);
typedef uint32_t mem_result_fn(void);
typedef uint32_t read_data_byte_fn(uint32_t addr, uint8_t* value);
typedef uint32_t read_data_word_fn(uint32_t addr, uint16_t* value);
typedef uint32_t read_data_long_fn(uint32_t addr, uint32_t* value);
typedef uint32_t write_data_byte_fn(uint32_t addr, uint8_t value);
typedef uint32_t write_data_word_fn(uint32_t addr, uint16_t value);
typedef uint32_t write_data_long_fn(uint32_t addr, uint32_t value);
typedef uint8_t read_8bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef uint16_t read_16bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef uint32_t read_32bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef uint64_t read_64bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef void write_8bit_value_fn(uint32_t access, uint32_t address, uint32_t datum, uint32_t* result);
typedef void write_16bit_value_fn(uint32_t access, uint32_t address, uint32_t datum, uint32_t* result);
typedef void write_32bit_value_fn(uint32_t access, uint32_t address, uint32_t datum, uint32_t* result);
typedef void write_64bit_value_fn(uint32_t access, uint32_t address, uint64_t datum, uint32_t* result);
typedef uint32_t read_bytes_fn(uint32_t address, uint8_t* buffer, uint32_t count, uint32_t* count_read);
typedef uint32_t write_bytes_fn(uint32_t address, const uint8_t* data, uint32_t count,
                                uint32_t* count_written);
typedef uint32_t test_write_bytes_fn(uint32_t address, uint32_t count, uint32_t* count_written);
typedef uint8_t put_block_fn(uint32_t accesstag, uint32_t address, uint32_t num_bytes, uint32_t sizing,
                             const uint8_t* data, uint8_t* results);
typedef uint8_t get_block_fn(uint32_t accesstag, uint32_t address, uint32_t num_bytes, uint32_t sizing,
                             uint8_t* data, uint8_t* results);
typedef uint8_t get_register_fn(uint32_t num_reg, uint32_t* value);
typedef uint8_t set_register_fn(uint32_t num_reg, uint32_t value);
typedef uint8_t get_mcu_register_fn(uint32_t register_access_tags, uint32_t num_reg, uint32_t* reg_value);
typedef uint8_t set_mcu_register_fn(uint32_t register_access_tags, uint32_t num_reg, uint32_t reg_value);
typedef uint8_t set_breakpoint_fn(uint32_t address);
typedef uint8_t rem_breakpoint_fn(uint32_t address);

#ifndef KV_DEBUGCORE_TYPES_ONLY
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
get_target_state_fn get_target_state;
get_state_string_fn get_state_string;
target_halt_fn target_halt;
target_resume_fn target_resume;
target_step_fn target_step;
target_reset_fn target_reset;
target_running_fn target_running;
special_features_fn special_features;
getmem_prim_fn getmem_prim;
mem_result_fn mem_result;
read_data_byte_fn read_data_byte;
read_data_word_fn read_data_word;
read_data_long_fn read_data_long;
write_data_byte_fn write_data_byte;
write_data_word_fn write_data_word;
write_data_long_fn write_data_long;
read_8bit_value_fn read_8bit_value;
read_16bit_value_fn read_16bit_value;
read_32bit_value_fn read_32bit_value;
read_64bit_value_fn read_64bit_value;
write_8bit_value_fn write_8bit_value;
write_16bit_value_fn write_16bit_value;
write_32bit_value_fn write_32bit_value;
write_64bit_value_fn write_64bit_value;
read_bytes_fn read_bytes;
write_bytes_fn write_bytes;
test_write_bytes_fn test_write_bytes;
put_block_fn put_block;
get_block_fn get_block;
get_register_fn get_register;
set_register_fn set_register;
get_mcu_register_fn get_mcu_register;
set_mcu_register_fn set_mcu_register;
set_breakpoint_fn set_breakpoint;
rem_breakpoint_fn rem_breakpoint;
#endif

#ifdef __cplusplus
}
#endif

#endif /* KV_DEBUGCORE_API_H */
