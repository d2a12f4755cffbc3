/* The C exports of the session library, for hosts that bind them by name.
 * Each sessionlib_NAME_fn is the function type of the export NAME: the
 * declarations below use it, and a host that binds with dlsym keeps a
 * sessionlib_NAME_fn* pointer. Several exports share their names with the
 * debug library's but not always their types, hence the prefix.
 *
 * Booleans are one byte: 0 FALSE, 1 TRUE. Texts are NUL-terminated; the
 * texts returned are held by the library. No exception ever leaves an
 * export: a caught one gives the export's failure value.
 *
 * A host that binds by name defines KV_SESSIONLIB_TYPES_ONLY before
 * including this header, so that these names stay free for another
 * library's exports. */
#ifndef KV_SESSIONLIB_API_H
#define KV_SESSIONLIB_API_H

#include <stdint.h>

/* The debug library's exports share names with ours: only its types and codes. */
#define KV_DEBUGCORE_TYPES_ONLY
#include "kv/debugcore_api.h"
#include "kv/host_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* special_features codes the session library serves itself; every other code
 * goes on unchanged to the debug library (the KV_FEATURE_* codes of
 * debugcore_api.h). The debug-output sink codes KV_FEATURE_DETACH_DEBUG_OUTPUT
 * and KV_FEATURE_ATTACH_DEBUG_OUTPUT are served here as well, for the
 * session's own log. */
#define KV_SESSION_FEATURE_SET_HOST_NOTE 0x40000009u          /* set; data: text */
#define KV_SESSION_FEATURE_CLEAR_HOST_NOTE 0x4000000Au        /* set */
#define KV_SESSION_FEATURE_SET_PROJECT_IDENTIFIER 0x4000000Bu /* set; data: text */
#define KV_SESSION_FEATURE_SHOW_INFORMATION 0x40002138u       /* data: text */
#define KV_SESSION_FEATURE_SHOW_WARNING 0x40002139u           /* data: text */
#define KV_SESSION_FEATURE_KEEP_STATE_PROCEDURE 0x4000213Au   /* data: procedure */
#define KV_SESSION_FEATURE_ASK_QUESTION 0x4000213Bu /* data: packed {uint8_t answer; const char* text} */
#define KV_SESSION_FEATURE_SET_HOST_API_LEVEL 0x400E4325u     /* data: uint32_t */
#define KV_SESSION_FEATURE_SET_NO_DELAY 0x400E4336u           /* data: uint32_t */
#define KV_SESSION_FEATURE_SET_CONFIGURATION_FILE 0x41000002u /* stored with set; data: text */
#define KV_SESSION_FEATURE_START_FLASH_LOAD 0x59010000u
#define KV_SESSION_FEATURE_ADD_OBJECT_FILE 0x59010001u /* set; data: file name */
#define KV_SESSION_FEATURE_END_FLASH_LOAD 0x59010002u
#define KV_SESSION_FEATURE_SET_ERASE_COMMAND 0x59010003u /* data: command text */
#define KV_SESSION_FEATURE_UNLOCK_BEFORE_ERASE 0x59010004u
#define KV_SESSION_FEATURE_ABANDON_DOWNLOAD 0x59010005u
#define KV_SESSION_FEATURE_SET_PROGRAMMING_SEQUENCE 0x77000201u  /* data: uint8_t */
#define KV_SESSION_FEATURE_SET_RUN_AFTER_PROGRAMMING 0x77000202u /* data: uint8_t */
/* Not served: sent to the debug library, with set, as the interface closes. */
#define KV_SESSION_FEATURE_CLOSING 0x70070001u

/* Session bookkeeping, start-up and close. */
typedef uint32_t sessionlib_create_session_fn(void);
typedef uint8_t sessionlib_switch_session_fn(uint32_t session);
typedef void sessionlib_close_session_fn(uint32_t session);
typedef void sessionlib_init_session_number_fn(uint32_t session);
typedef uint8_t sessionlib_init_interface_fn(callback_struct_type* callbacks, uint32_t tgt_coremode);
typedef uint8_t sessionlib_close_interface_fn(void);
typedef void sessionlib_enable_test_interface_fn(uint32_t code);

/* Information. */
typedef const char* sessionlib_copyright_fn(void);
typedef uint16_t sessionlib_get_API_version_fn(void);
typedef uint16_t sessionlib_get_sessionlib_version_fn(void);
typedef uint8_t sessionlib_get_MCU_info_fn(char* architecture, char* derivative, uint16_t* mcu_id,
                                           uint32_t* maximum_address, uint32_t* page_mask,
                                           uint8_t* is_simulator);
typedef uint8_t sessionlib_FeaturesSupported_fn(int32_t feature);
typedef uint8_t sessionlib_special_features_fn(uint32_t code, uint8_t set_feature, void* data);
typedef uint8_t sessionlib_menu_selected_fn(uint32_t menu_id);

/* Memory: mem_result_type answers. write_data_byte writes the low 8 bits. */
typedef uint32_t sessionlib_read_data_byte_fn(uint32_t address, uint8_t* value);
typedef uint32_t sessionlib_read_data_word_fn(uint32_t address, uint16_t* value);
typedef uint32_t sessionlib_read_data_long_fn(uint32_t address, uint32_t* value);
typedef uint32_t sessionlib_write_data_byte_fn(uint32_t address, uint16_t value);
typedef uint32_t sessionlib_write_data_word_fn(uint32_t address, uint16_t value);
typedef uint32_t sessionlib_write_data_long_fn(uint32_t address, uint32_t value);
typedef uint32_t sessionlib_get_last_memory_status_fn(void);
typedef uint32_t sessionlib_read_bytes_fn(uint32_t address, uint8_t* buffer, uint32_t count,
                                          uint32_t* count_read);
typedef uint32_t sessionlib_write_bytes_fn(uint32_t address, const uint8_t* data, uint32_t count,
                                           uint32_t* count_written);
typedef uint8_t sessionlib_put_block_fn(uint32_t accesstag, uint32_t address, uint32_t num_bytes,
                                        uint32_t sizing, const uint8_t* data, uint8_t* results);
typedef uint8_t sessionlib_get_block_fn(uint32_t accesstag, uint32_t address, uint32_t num_bytes,
                                        uint32_t sizing, uint8_t* data, uint8_t* results);

/* Sized accesses: the value zero-extended into the result; result may be NULL. */
typedef uint32_t sessionlib_read_8bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef uint32_t sessionlib_read_16bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef uint32_t sessionlib_read_32bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef uint64_t sessionlib_read_64bit_value_fn(uint32_t access, uint32_t address, uint32_t* result);
typedef void sessionlib_write_8bit_value_fn(uint32_t access, uint32_t address, uint32_t datum,
                                            uint32_t* result);
typedef void sessionlib_write_16bit_value_fn(uint32_t access, uint32_t address, uint32_t datum,
                                             uint32_t* result);
typedef void sessionlib_write_32bit_value_fn(uint32_t access, uint32_t address, uint32_t datum,
                                             uint32_t* result);
typedef void sessionlib_write_64bit_value_fn(uint32_t access, uint32_t address, uint64_t datum,
                                             uint32_t* result);

/* Registers and breakpoints. */
typedef uint8_t sessionlib_get_register_fn(uint32_t num_reg, uint32_t* value);
typedef uint8_t sessionlib_set_register_fn(uint32_t num_reg, uint32_t value);
typedef uint8_t sessionlib_get_mcu_register_fn(uint32_t register_access_tags, uint32_t num_reg,
                                               uint32_t* reg_value);
typedef uint8_t sessionlib_set_mcu_register_fn(uint32_t register_access_tags, uint32_t num_reg,
                                               uint32_t reg_value);
typedef uint8_t sessionlib_set_breakpoint_fn(uint32_t address);
typedef uint8_t sessionlib_rem_breakpoint_fn(uint32_t address);

/* Run control and target state. */
typedef uint8_t sessionlib_target_step_fn(void);
typedef uint8_t sessionlib_target_reset_fn(void);
typedef uint8_t sessionlib_target_halt_fn(void);
typedef uint8_t sessionlib_target_running_fn(void);
typedef uint8_t sessionlib_target_resume_fn(void);
typedef uint32_t sessionlib_get_cycles_fn(void);
typedef uint32_t sessionlib_get_target_state_fn(void);
typedef uint8_t sessionlib_control_cache_fn(uint32_t address, uint32_t size);
typedef uint8_t sessionlib_get_state_string_fn(char* buffer, uint32_t size);

/* Commands, the host-output mute and the download bracket. */
typedef int32_t sessionlib_execute_command_fn(const char* command_line);
typedef int32_t sessionlib_execute_command_quiet_fn(const char* command_line);
typedef void sessionlib_disable_log_output_fn(void);
typedef void sessionlib_enable_log_output_fn(void);
typedef uint32_t sessionlib_start_download_fn(void);
typedef uint32_t sessionlib_end_download_fn(void);

#ifndef KV_SESSIONLIB_TYPES_ONLY
sessionlib_create_session_fn create_session;
sessionlib_switch_session_fn switch_session;
sessionlib_close_session_fn close_session;
sessionlib_init_session_number_fn init_session_number;
sessionlib_init_interface_fn init_interface;
sessionlib_close_interface_fn close_interface;
sessionlib_enable_test_interface_fn enable_test_interface;
sessionlib_copyright_fn copyright;
sessionlib_get_API_version_fn get_API_version;
sessionlib_get_sessionlib_version_fn get_sessionlib_version;
sessionlib_get_MCU_info_fn get_MCU_info;
sessionlib_FeaturesSupported_fn FeaturesSupported;
sessionlib_special_features_fn special_features;
sessionlib_menu_selected_fn menu_selected;
sessionlib_read_data_byte_fn read_data_byte;
sessionlib_read_data_word_fn read_data_word;
sessionlib_read_data_long_fn read_data_long;
sessionlib_write_data_byte_fn write_data_byte;
sessionlib_write_data_word_fn write_data_word;
sessionlib_write_data_long_fn write_data_long;
sessionlib_get_last_memory_status_fn get_last_memory_status;
sessionlib_read_bytes_fn read_bytes;
sessionlib_write_bytes_fn write_bytes;
sessionlib_put_block_fn put_block;
sessionlib_get_block_fn get_block;
sessionlib_read_8bit_value_fn read_8bit_value;
sessionlib_read_16bit_value_fn read_16bit_value;
sessionlib_read_32bit_value_fn read_32bit_value;
sessionlib_read_64bit_value_fn read_64bit_value;
sessionlib_write_8bit_value_fn write_8bit_value;
sessionlib_write_16bit_value_fn write_16bit_value;
sessionlib_write_32bit_value_fn write_32bit_value;
sessionlib_write_64bit_value_fn write_64bit_value;
sessionlib_get_register_fn get_register;
sessionlib_set_register_fn set_register;
sessionlib_get_mcu_register_fn get_mcu_register;
sessionlib_set_mcu_register_fn set_mcu_register;
sessionlib_set_breakpoint_fn set_breakpoint;
sessionlib_rem_breakpoint_fn rem_breakpoint;
sessionlib_target_step_fn target_step;
sessionlib_target_reset_fn target_reset;
sessionlib_target_halt_fn target_halt;
sessionlib_target_running_fn target_running;
sessionlib_target_resume_fn target_resume;
sessionlib_get_cycles_fn get_cycles;
sessionlib_get_target_state_fn get_target_state;
sessionlib_control_cache_fn control_cache;
sessionlib_get_state_string_fn get_state_string;
sessionlib_execute_command_fn execute_command;
sessionlib_execute_command_quiet_fn execute_command_quiet;
sessionlib_disable_log_output_fn disable_log_output;
sessionlib_enable_log_output_fn enable_log_output;
sessionlib_start_download_fn start_download;
sessionlib_end_download_fn end_download;
#endif

#ifdef __cplusplus
}
#endif

#endif /* KV_SESSIONLIB_API_H */
