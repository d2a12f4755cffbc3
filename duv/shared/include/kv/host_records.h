/* The records that a host and the libraries of the debug stack share byte by
 * byte: the host's callback record (callback_struct_type, 120 bytes), the
 * interface-state record (vesk_data_struct, 1399 bytes) that slot 14 points
 * to, and the leading part of the session library's device record that the
 * debug library reads. Laid out once, here, for the debug engine, the
 * session library, the programming library and the server; C hosts include
 * it too, so it is plain C (C99 and later, and C++).
 *
 * One-byte booleans are uint8_t: 0 is FALSE, any other value TRUE. Short
 * strings are a length byte and their capacity in characters. The 80-bit
 * floats are kept as their 10 raw bytes. Fields this library neither reads
 * nor writes are named by their offset; their meaning is the host's. */
#ifndef KV_HOST_RECORDS_H
#define KV_HOST_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t (*kv_log_output_fn)(const char* text);
typedef void (*kv_write_setting_fn)(const char* section, const char* key, const char* value);
/* The buffer (256 bytes) holds the default on entry; the host leaves the
 * value there, NUL-terminated, at most max_length characters. */
typedef void (*kv_read_setting_fn)(const char* section, const char* key, int32_t max_length, char* buffer);
typedef const char* (*kv_get_folder_fn)(void);
typedef uint8_t (*kv_javalink_connected_fn)(void);
typedef void (*kv_javalink_shutdown_fn)(void);
/* Both buffers are 8192 bytes; the host writes its answer into `reply`. */
typedef void (*kv_javalink_exchange_fn)(uint8_t* reply, uint8_t* request);
/* A slot whose signature is the host's business. */
typedef void (*kv_host_procedure_fn)(void);
/* Nonzero when the host asks the running command to stop (its user's interrupt). */
typedef uint8_t (*kv_abort_requested_fn)(void);

typedef uint8_t (*kv_cache_valid_fn)(void);
typedef void (*kv_cache_set_valid_fn)(uint8_t valid);
typedef uint8_t (*kv_cache_enabled_fn)(void);
typedef void (*kv_cache_set_enabled_fn)(uint8_t enabled);

#pragma pack(push, 1)

typedef struct kv_short_string_50 {
  uint8_t length;
  char text[50];
} kv_short_string_50;

typedef struct kv_short_string_255 {
  uint8_t length;
  char text[255];
} kv_short_string_255;

typedef struct kv_extended_float {
  uint8_t bytes[10];
} kv_extended_float;

typedef struct vesk_preserve_range_type {
  uint32_t start;
  uint32_t end;
  uint8_t enabled;
} vesk_preserve_range_type;

/* The leading part of one device of the session library's device database,
 * as far as the debug library reads it; the session library's record goes on
 * beyond it. RAM range i (1..count) is starts[i - 1] .. ends[i - 1], both inclusive. */
typedef struct device_struct_type {
  uint8_t field_0[8];
  kv_short_string_50 device_name;
  uint8_t field_59[410];
  uint16_t ram_range_count;
  uint32_t ram_range_starts[16];
  uint32_t ram_range_ends[16];
} device_struct_type;

typedef struct vesk_data_struct {
  uint8_t suppress_output;
  kv_short_string_255 architecture_name;
  uint32_t field_257; /* 0xFFFFFFFF after init_interface */
  int32_t field_261;  /* 0 after init_interface */
  kv_host_procedure_fn field_265;
  uint8_t field_273;
  void* field_274;
  uint8_t exception_flag;
  int32_t field_283;
  device_struct_type* device;
  uint8_t field_295;
  uint8_t field_296;
  kv_cache_valid_fn cache_valid;
  kv_cache_set_valid_fn cache_set_valid;
  kv_cache_enabled_fn cache_enabled;
  kv_cache_set_enabled_fn cache_set_enabled;
  uint32_t current_architecture_type;
  uint8_t field_333;
  uint8_t do_trim;
  uint8_t field_335;
  uint32_t field_336;
  int32_t field_340;
  int32_t field_344;
  uint8_t field_348;
  uint8_t field_349;
  vesk_preserve_range_type* preserve_ranges;
  uint8_t custom_trim;
  uint32_t field_359;
  uint8_t field_363;
  kv_extended_float field_364;
  kv_extended_float trim_reference_frequency;
  kv_extended_float field_384;
  kv_extended_float field_394;
  kv_extended_float field_404;
  kv_extended_float trim_target_frequency;
  uint8_t field_424;
  uint8_t field_425;
  kv_short_string_255 field_426;
  kv_short_string_255 field_682;
  uint8_t field_938;
  uint8_t field_939;
  uint8_t field_940;
  uint8_t field_941;
  kv_short_string_255 field_942;
  uint32_t field_1198;
  uint8_t ask_before_unsecure;
  uint8_t do_partitioning;
  uint16_t partition_param;
  kv_host_procedure_fn field_1206;
  uint8_t field_1214[185];
} vesk_data_struct;

/* Fifteen 8-byte slots. A host that fills fewer still hands over all 15,
 * the others zero; an empty slot means the host offers no such service. */
typedef struct callback_struct_type {
  kv_log_output_fn log_output;
  kv_host_procedure_fn slot_1; /* copied, never called */
  kv_write_setting_fn write_setting;
  kv_read_setting_fn read_setting;
  kv_get_folder_fn get_folder;
  kv_host_procedure_fn slot_5;
  kv_javalink_connected_fn javalink_connected;
  kv_javalink_shutdown_fn javalink_shutdown;
  kv_javalink_exchange_fn javalink_exchange;
  kv_abort_requested_fn abort_requested;
  kv_host_procedure_fn slots_10_to_13[4];
  vesk_data_struct* vesk_data_struct_ptr;
} callback_struct_type;

#pragma pack(pop)

/* The layout is the interface: every includer checks it. */
#if defined(__cplusplus)
#define KV_RECORD_CHECK(condition, text) static_assert(condition, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KV_RECORD_CHECK(condition, text) _Static_assert(condition, text)
#endif

#ifdef KV_RECORD_CHECK
KV_RECORD_CHECK(sizeof(callback_struct_type) == 120, "callback_struct_type is 120 bytes");
KV_RECORD_CHECK(offsetof(callback_struct_type, write_setting) == 16, "settings write at 16");
KV_RECORD_CHECK(offsetof(callback_struct_type, read_setting) == 24, "settings read at 24");
KV_RECORD_CHECK(offsetof(callback_struct_type, get_folder) == 32, "folder query at 32");
KV_RECORD_CHECK(offsetof(callback_struct_type, javalink_connected) == 48, "Java-link query at 48");
KV_RECORD_CHECK(offsetof(callback_struct_type, javalink_shutdown) == 56, "Java-link shutdown at 56");
KV_RECORD_CHECK(offsetof(callback_struct_type, javalink_exchange) == 64, "Java-link exchange at 64");
KV_RECORD_CHECK(offsetof(callback_struct_type, abort_requested) == 72, "abort poll at 72");
KV_RECORD_CHECK(offsetof(callback_struct_type, vesk_data_struct_ptr) == 112, "state record at 112");
KV_RECORD_CHECK(sizeof(vesk_preserve_range_type) == 9, "vesk_preserve_range_type is 9 bytes");
KV_RECORD_CHECK(sizeof(device_struct_type) == 599, "the device record's part read here is 599 bytes");
KV_RECORD_CHECK(offsetof(device_struct_type, device_name) == 8, "device name at 8");
KV_RECORD_CHECK(offsetof(device_struct_type, ram_range_count) == 469, "RAM range count at 469");
KV_RECORD_CHECK(offsetof(device_struct_type, ram_range_starts) == 471, "RAM range starts at 471");
KV_RECORD_CHECK(offsetof(device_struct_type, ram_range_ends) == 535, "RAM range ends at 535");
KV_RECORD_CHECK(sizeof(vesk_data_struct) == 1399, "vesk_data_struct is 1399 bytes");
KV_RECORD_CHECK(offsetof(vesk_data_struct, architecture_name) == 1, "architecture name at 1");
KV_RECORD_CHECK(offsetof(vesk_data_struct, field_257) == 257, "field at 257");
KV_RECORD_CHECK(offsetof(vesk_data_struct, field_261) == 261, "field at 261");
KV_RECORD_CHECK(offsetof(vesk_data_struct, exception_flag) == 282, "exception flag at 282");
KV_RECORD_CHECK(offsetof(vesk_data_struct, device) == 287, "device pointer at 287");
KV_RECORD_CHECK(offsetof(vesk_data_struct, cache_valid) == 297, "cache_valid at 297");
KV_RECORD_CHECK(offsetof(vesk_data_struct, cache_set_valid) == 305, "cache_set_valid at 305");
KV_RECORD_CHECK(offsetof(vesk_data_struct, cache_enabled) == 313, "cache_enabled at 313");
KV_RECORD_CHECK(offsetof(vesk_data_struct, cache_set_enabled) == 321, "cache_set_enabled at 321");
KV_RECORD_CHECK(offsetof(vesk_data_struct, current_architecture_type) == 329, "architecture type at 329");
KV_RECORD_CHECK(offsetof(vesk_data_struct, do_trim) == 334, "DOTRIM at 334");
KV_RECORD_CHECK(offsetof(vesk_data_struct, preserve_ranges) == 350, "preserve ranges at 350");
KV_RECORD_CHECK(offsetof(vesk_data_struct, custom_trim) == 358, "CUSTOM_TRIM at 358");
KV_RECORD_CHECK(offsetof(vesk_data_struct, trim_reference_frequency) == 374, "trim reference at 374");
KV_RECORD_CHECK(offsetof(vesk_data_struct, trim_target_frequency) == 414, "trim target at 414");
KV_RECORD_CHECK(offsetof(vesk_data_struct, field_426) == 426, "short string at 426");
KV_RECORD_CHECK(offsetof(vesk_data_struct, field_942) == 942, "short string at 942");
KV_RECORD_CHECK(offsetof(vesk_data_struct, ask_before_unsecure) == 1202, "unsecure question at 1202");
KV_RECORD_CHECK(offsetof(vesk_data_struct, do_partitioning) == 1203, "DO_PARTITIONING at 1203");
KV_RECORD_CHECK(offsetof(vesk_data_struct, partition_param) == 1204, "PARTITION_PARAM at 1204");
KV_RECORD_CHECK(offsetof(vesk_data_struct, field_1214) == 1214, "tail at 1214");
#undef KV_RECORD_CHECK
#endif

/* current_architecture_type of an ARM target. */
#define KV_ARCHARM 8u

#ifdef __cplusplus
}
#endif

#endif /* KV_HOST_RECORDS_H */
