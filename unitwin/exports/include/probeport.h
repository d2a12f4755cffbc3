/* probeport: the background-debug cable library's C interface. Hosts load
 * the library by name and bind the functions they use by name. Texts are
 * 8-bit and NUL-terminated; returned texts live in the library's static
 * buffers until the next call that writes the same buffer. Booleans are
 * one byte, 0 or 1. No call lets a failure escape: each returns its
 * failure value (0, or the empty text) instead. Each probeport_NAME_fn is
 * the function type of the export NAME: the declarations use it, and a host
 * that binds with dlsym keeps a probeport_NAME_fn* pointer. */
#ifndef PROBEPORT_H
#define PROBEPORT_H

#include <stdint.h>

/* Gives C and C++ hosts one flat set of functions whose names stay unmangled, so a lookup by name
   finds them. No call takes or returns a handle: the open port, the link settings and the chosen
   architecture are state inside the library, shared by whoever calls it. A host therefore picks an
   architecture and opens a port first, and the later commands act on that port. A lookup by name
   checks no types, so the order and width of the parameters are a binary contract that existing
   hosts rely on. The attribute keeps a symbol exported even when the library is built with hidden
   visibility. */
#define PROBEPORT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Library, versions and debug file. */
typedef const char* probeport_version_fn(void);
/* Zero is also the failure value, so a host cannot take 0 from these version calls as a real
   version number. */
typedef uint16_t probeport_get_dll_version_fn(void);
typedef uint16_t probeport_get_cable_version_fn(void);
typedef uint16_t probeport_read_cable_version_fn(void);
/* Nothing is returned here, so the outcome of the check cannot be read from the call itself. */
typedef void probeport_check_revB_cable_or_later_fn(void);
typedef uint8_t probeport_check_cable_error_fn(void);
typedef void probeport_open_debug_file_fn(const char* path);
typedef void probeport_close_debug_file_fn(void);
typedef uint32_t probeport_put_corba_identifier_fn(const char* identifier);
/* Each line of this form declares a function, not a variable, because the type behind it is a
   function type. A definition cannot be written through the typedef and has to spell out its
   parameters; where the defining source includes this header, the compiler rejects a list that
   differs. */
PROBEPORT_API probeport_version_fn version;
PROBEPORT_API probeport_get_dll_version_fn get_dll_version;
PROBEPORT_API probeport_get_cable_version_fn get_cable_version;
PROBEPORT_API probeport_read_cable_version_fn read_cable_version;
PROBEPORT_API probeport_check_revB_cable_or_later_fn check_revB_cable_or_later;
PROBEPORT_API probeport_check_cable_error_fn check_cable_error;
PROBEPORT_API probeport_open_debug_file_fn open_debug_file;
PROBEPORT_API probeport_close_debug_file_fn close_debug_file;
PROBEPORT_API probeport_put_corba_identifier_fn put_corba_identifier;

/* Special features: the support folder and the hardware list. */
#define PROBEPORT_BUILD_HARDWARE_LIST 0x58003473u
/* The u suffix keeps the codes unsigned, matching the uint32_t code parameter they are passed in. */
#define PROBEPORT_GET_HARDWARE_LINE 0x58003474u
#define PROBEPORT_SET_SUPPORT_FOLDER 0x58006000u
/* One entry serves several requests, selected by code. Since data is an untyped pointer, the
   compiler cannot check that it suits the code, and the caller has to pair them correctly. */
typedef uint8_t probeport_kv_special_features_fn(uint32_t code, uint8_t flag, uint32_t index,
                                                 uint32_t reserved1, uint32_t reserved2, void* data);
PROBEPORT_API probeport_kv_special_features_fn kv_special_features;

/* Architecture selection (probe profiles 200, 201, 203..208). */
typedef void probeport_set_detect_interface_to_zunfo_fn(void);
/* Eight selectors stand for eight profiles, but the numbers skip 202. A profile number can
   therefore not be worked out as 200 plus a position: the third number is 203, not 202. */
typedef void probeport_set_detect_interface_to_tvx_fn(void);
typedef void probeport_set_detect_interface_to_arm_fn(void);
typedef void probeport_set_detect_interface_to_ppcnexus_fn(void);
typedef void probeport_set_detect_interface_to_mirtok_fn(void);
typedef void probeport_set_detect_interface_to_dravin_fn(void);
typedef void probeport_set_detect_interface_to_dsc_fn(void);
typedef void probeport_set_detect_interface_to_tvxv1_fn(void);
PROBEPORT_API probeport_set_detect_interface_to_zunfo_fn set_detect_interface_to_zunfo;
PROBEPORT_API probeport_set_detect_interface_to_tvx_fn set_detect_interface_to_tvx;
PROBEPORT_API probeport_set_detect_interface_to_arm_fn set_detect_interface_to_arm;
PROBEPORT_API probeport_set_detect_interface_to_ppcnexus_fn set_detect_interface_to_ppcnexus;
PROBEPORT_API probeport_set_detect_interface_to_mirtok_fn set_detect_interface_to_mirtok;
PROBEPORT_API probeport_set_detect_interface_to_dravin_fn set_detect_interface_to_dravin;
PROBEPORT_API probeport_set_detect_interface_to_dsc_fn set_detect_interface_to_dsc;
PROBEPORT_API probeport_set_detect_interface_to_tvxv1_fn set_detect_interface_to_tvxv1;

/* Ports: class 1..9 and an index from 1. */
typedef uint8_t probeport_reenumerate_all_port_types_fn(void);
/* Indexes start at 1, so a result of 3 means the valid indexes are 1, 2 and 3, and a loop has to
   include the count itself. A failure gives 0, which such a loop treats as no ports. */
typedef int32_t probeport_get_enumerated_number_of_ports_fn(uint32_t port_class_or_code);
/* This text shares its static buffer, port_text, with get_usb_port_device_serial_number, so a host
   that needs both has to copy the first before asking for the second. The buffer holds at most 254
   characters and the NUL. */
typedef const char* probeport_get_port_descriptor_fn(uint32_t port_class, uint32_t index);
typedef const char* probeport_get_port_descriptor_short_fn(uint32_t port_class, uint32_t index);
typedef int32_t probeport_query_number_of_parallel_ports_fn(void);
typedef int32_t probeport_query_number_of_usb_devices_fn(void);
/* The index is 16 bits wide here but 32 bits in get_port_descriptor. A larger value is cut down on
   the way in: 65537 arrives as 1. */
typedef const char* probeport_get_usb_port_device_serial_number_fn(uint16_t index);
typedef void probeport_set_local_machine_ip_number_fn(const char* address);
typedef uint8_t probeport_open_port_fn(uint32_t port_class, uint32_t index);
typedef void probeport_close_port_fn(void);
/* Unlike init_port_usb and open_port, this call has no result, so a host cannot learn from it
   whether the port came up. */
typedef void probeport_init_port_fn(uint16_t port);
typedef uint8_t probeport_init_port_usb_fn(uint16_t index);
/* Takes an I/O address where init_port takes a port number. Both are uint16_t, so the compiler
   does not notice when one is passed for the other. */
typedef void probeport_init_port_address_fn(uint16_t io_address);
PROBEPORT_API probeport_reenumerate_all_port_types_fn reenumerate_all_port_types;
PROBEPORT_API probeport_get_enumerated_number_of_ports_fn get_enumerated_number_of_ports;
PROBEPORT_API probeport_get_port_descriptor_fn get_port_descriptor;
PROBEPORT_API probeport_get_port_descriptor_short_fn get_port_descriptor_short;
PROBEPORT_API probeport_query_number_of_parallel_ports_fn query_number_of_parallel_ports;
PROBEPORT_API probeport_query_number_of_usb_devices_fn query_number_of_usb_devices;
PROBEPORT_API probeport_get_usb_port_device_serial_number_fn get_usb_port_device_serial_number;
PROBEPORT_API probeport_set_local_machine_ip_number_fn set_local_machine_ip_number;
PROBEPORT_API probeport_open_port_fn open_port;
PROBEPORT_API probeport_close_port_fn close_port;
PROBEPORT_API probeport_init_port_fn init_port;
PROBEPORT_API probeport_init_port_usb_fn init_port_usb;
PROBEPORT_API probeport_init_port_address_fn init_port_address;

/* Link settings and synchronisation. */
typedef void probeport_set_protocol_options_fn(uint8_t clock_select, uint8_t resynchronise, uint8_t unused1,
                                               uint8_t unused2, uint32_t sync_value);
typedef void probeport_preset_communication_speed_fn(uint16_t speed);
typedef uint16_t probeport_read_communication_speed_fn(void);
typedef uint8_t probeport_set_speed_no_reset_fn(void);
typedef uint8_t probeport_do_sync_and_set_io_delay_cnt_fn(uint32_t sync_value);
typedef uint32_t probeport_read_bdc_frequency_fn(void);
typedef void probeport_reset_cable_fn(void);
/* The first four arguments are all single bytes, so swapping clock_select and resynchronise
   compiles without a warning. */
PROBEPORT_API probeport_set_protocol_options_fn set_protocol_options;
PROBEPORT_API probeport_preset_communication_speed_fn preset_communication_speed;
PROBEPORT_API probeport_read_communication_speed_fn read_communication_speed;
PROBEPORT_API probeport_set_speed_no_reset_fn set_speed_no_reset;
PROBEPORT_API probeport_do_sync_and_set_io_delay_cnt_fn do_sync_and_set_io_delay_cnt;
PROBEPORT_API probeport_read_bdc_frequency_fn read_bdc_frequency;
PROBEPORT_API probeport_reset_cable_fn reset_cable;

/* Background-debug commands. */
typedef uint8_t probeport_force_background_mode_fn(void);
typedef uint8_t probeport_go_to_background_fn(void);
/* With no result to return, a failed command can show only in the library's state: the command
   guard for such exports sets HS_ERROR to 0. */
typedef void probeport_resume_fn(void);
typedef void probeport_single_step_fn(void);
typedef uint8_t probeport_test_for_freeze_fn(void);
typedef uint8_t probeport_read_status_fn(void);
typedef void probeport_write_control_fn(uint8_t value);
typedef uint16_t probeport_read_breakpoint_fn(void);
/* Breakpoint addresses have 16 bits while the data commands take 32. An address such as 0x12345
   would be cut to 0x2345 by the conversion. */
typedef void probeport_write_breakpoint_fn(uint16_t address);
/* A failed read returns 0, exactly like a location that holds 0, so the value alone does not prove
   that the read worked. The word and long reads share this ambiguity. */
typedef uint8_t probeport_read_data_byte_fn(uint32_t address);
typedef uint16_t probeport_read_data_word_fn(uint32_t address);
typedef uint32_t probeport_read_data_long_fn(uint32_t address);
/* The byte travels in a 16-bit parameter although read_data_byte returns 8 bits. A host that
   declares its own pointer type has to keep this width. */
typedef void probeport_write_data_byte_fn(uint32_t address, uint16_t value);
typedef void probeport_write_data_word_fn(uint32_t address, uint16_t value);
typedef void probeport_write_data_long_fn(uint32_t address, uint32_t value);
/* The buffer belongs to the caller and needs room for count bytes, since the library has no way to
   learn its real size. No result says whether it was filled. */
typedef void probeport_get_data_byte_block_fn(uint32_t address, uint32_t count, uint8_t* buffer);
typedef void probeport_put_data_byte_block_fn(uint32_t address, uint32_t count, const uint8_t* buffer);
typedef void probeport_get_cpu_values_fn(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a,
                                         uint8_t* ccr);
/* The parameter list equals that of get_cpu_values, so mixing up the two pointers goes unnoticed
   by the compiler. The pointers are not const, so a host should pass writable variables: the first
   two 16 bits wide, the other four 8 bits. */
typedef void probeport_put_cpu_values_fn(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a,
                                         uint8_t* ccr);
typedef uint16_t probeport_data_from_cpu_value_fn(void);
typedef void probeport_drive_bgnd_low_fn(void);
typedef void probeport_drive_bgnd_tristate_fn(void);
/* The result fits one byte, 0 to 255, and 0 is also what a failure gives. */
typedef uint8_t probeport_read_voltage_fn(void);
PROBEPORT_API probeport_force_background_mode_fn force_background_mode;
PROBEPORT_API probeport_go_to_background_fn go_to_background;
PROBEPORT_API probeport_resume_fn resume;
PROBEPORT_API probeport_single_step_fn single_step;
PROBEPORT_API probeport_test_for_freeze_fn test_for_freeze;
PROBEPORT_API probeport_read_status_fn read_status;
PROBEPORT_API probeport_write_control_fn write_control;
PROBEPORT_API probeport_read_breakpoint_fn read_breakpoint;
PROBEPORT_API probeport_write_breakpoint_fn write_breakpoint;
PROBEPORT_API probeport_read_data_byte_fn read_data_byte;
PROBEPORT_API probeport_read_data_word_fn read_data_word;
PROBEPORT_API probeport_read_data_long_fn read_data_long;
PROBEPORT_API probeport_write_data_byte_fn write_data_byte;
PROBEPORT_API probeport_write_data_word_fn write_data_word;
PROBEPORT_API probeport_write_data_long_fn write_data_long;
PROBEPORT_API probeport_get_data_byte_block_fn get_data_byte_block;
PROBEPORT_API probeport_put_data_byte_block_fn put_data_byte_block;
PROBEPORT_API probeport_get_cpu_values_fn get_cpu_values;
PROBEPORT_API probeport_put_cpu_values_fn put_cpu_values;
PROBEPORT_API probeport_data_from_cpu_value_fn data_from_cpu_value;
PROBEPORT_API probeport_drive_bgnd_low_fn drive_bgnd_low;
PROBEPORT_API probeport_drive_bgnd_tristate_fn drive_bgnd_tristate;
PROBEPORT_API probeport_read_voltage_fn read_voltage;

/* Image loaders. */
typedef uint8_t probeport_load_bin_file_fn(const char* path, uint32_t start_address);
/* S-records carry their own addresses, so this loader takes an offset, whereas a plain binary has
   none and needs a start address. Both function types are otherwise identical, and exchanging them
   compiles. */
typedef uint8_t probeport_load_srec_file_fn(const char* path, uint32_t address_offset);
PROBEPORT_API probeport_load_bin_file_fn load_bin_file;
PROBEPORT_API probeport_load_srec_file_fn load_srec_file;

/* Target power through a stand-alone programmer. */
typedef void probeport_set_halberdtorvex_power_options_during_reset_fn(uint8_t use_relays,
                                                                       uint8_t power_off_on_exit,
                                                                       int32_t voltage,
                                                                       uint32_t power_down_delay,
                                                                       uint32_t power_up_delay);
typedef void probeport_halberdtorvex_turn_power_on_fn(uint8_t hold_background_low);
typedef void probeport_halberdtorvex_turn_power_off_fn(void);
/* The delay for power down comes before the one for power up. Both are uint32_t, so reversed
   arguments are accepted silently. */
PROBEPORT_API probeport_set_halberdtorvex_power_options_during_reset_fn
    set_halberdtorvex_power_options_during_reset;
PROBEPORT_API probeport_halberdtorvex_turn_power_on_fn halberdtorvex_turn_power_on;
/* Neither power call returns a result, so a host cannot tell from the call that the switching
   failed. */
PROBEPORT_API probeport_halberdtorvex_turn_power_off_fn halberdtorvex_turn_power_off;

#ifdef __cplusplus
}
#endif

#endif
