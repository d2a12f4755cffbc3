/* The emulated side of dbghost, for its C host: the stand-in libusb placed in
 * the support folder with the emulated probe and its Cortex-M4 (running
 * kvfw_m4) on its bus. One rig per process. */
#ifndef KV_DBGHOST_PROBE_RIG_H
#define KV_DBGHOST_PROBE_RIG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the core's RAM that fault for the debugger at every width. */
#define PROBE_RIG_FAULT_HOLE_FIRST 0x20008001u
#define PROBE_RIG_FAULT_HOLE_LAST 0x20008002u

/* Creates the folder, puts libusb-0.1.so.4 there and plugs the probe in;
 * 0 (with a message on stderr) when that fails. */
int probe_rig_start(const char* support_folder);
/* Unplugs the probe and unloads the stand-in. */
void probe_rig_stop(void);
void probe_rig_plug(void);
void probe_rig_unplug(void);
/* The target stops answering at its next transfer; mending brings it back. */
void probe_rig_cut_link(void);
void probe_rig_mend_link(void);
/* libusb handles opened on the emulated buses and not yet closed. */
size_t probe_rig_open_usb_handles(void);
int probe_rig_core_halted(void);
/* 1 when the probe's last mode select chose SWD, 0 for JTAG, -1 before any. */
int probe_rig_swd_selected(void);
/* Lets the core run (debug stays enabled), as a resume would. */
void probe_rig_release_core(void);
uint32_t probe_rig_firmware_counter(void);
/* The core's register by DCRSR selector (0..12 R0..R12, 13 SP, 15 PC), without the debugger. */
uint32_t probe_rig_core_register(unsigned selector);
/* The core's memory as it holds it, without the debugger; 0 outside flash and RAM. */
int probe_rig_peek(uint32_t address, uint8_t* bytes, uint32_t count);
/* The debugger's reads of flash and RAM, and the probe's round trips, so far. */
size_t probe_rig_memory_reads(void);
size_t probe_rig_round_trips(void);

#ifdef __cplusplus
}
#endif

#endif /* KV_DBGHOST_PROBE_RIG_H */
