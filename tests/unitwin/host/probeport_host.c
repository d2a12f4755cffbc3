/* The GDB server's use of probeport, in plain C. */
#include "probeport_host.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* Binds the library's entries and offers the host's ways to find a probe through them. The
   expected order is load, start, then detection or either listing, and unload at the end. All
   calls go through the one table in probeport_host, which load fills and unload clears. The
   special-features entry takes a command code, and its last argument is a string, a counter or a
   pointer to be filled, depending on that code. */
#define PP_SET_SUPPORT_FOLDER 0x58006000u
#define PP_BUILD_HARDWARE_LIST 0x58003473u
#define PP_GET_HARDWARE_LINE 0x58003474u
#define PP_ARM_PROFILE 203u

static int bind_entry(void* library, const char* name, void* entry, size_t size) {
  void* found = dlsym(library, name);
  if (found == NULL) return -1;
  memcpy(entry, &found, size);
  return 0;
}

int probeport_host_load(probeport_host* host, const char* library_path) {
  int missing = 0;
  memset(host, 0, sizeof *host);
  /* RTLD_NOW makes an unresolved symbol fail here instead of at a later call. */
  host->library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
  if (host->library == NULL) return -1;
#define BIND(name) missing |= bind_entry(host->library, #name, &host->name, sizeof host->name)
  BIND(open_debug_file);
  BIND(close_debug_file);
  BIND(reenumerate_all_port_types);
  BIND(get_enumerated_number_of_ports);
  BIND(get_port_descriptor);
  BIND(get_port_descriptor_short);
  BIND(set_local_machine_ip_number);
  BIND(kv_special_features);
#undef BIND
  /* A partly bound table is not handed out: unload closes the library and clears the entries
     already found. */
  if (missing != 0) {
    probeport_host_unload(host);
    return -1;
  }
  return 0;
}

void probeport_host_unload(probeport_host* host) {
  if (host->library != NULL) dlclose(host->library);
  memset(host, 0, sizeof *host);
}

void probeport_host_start(const probeport_host* host, const char* support_folder, const char* local_address) {
  host->kv_special_features(PP_SET_SUPPORT_FOLDER, 0, 0, 0, 0, (void*)support_folder);
  if (local_address != NULL) host->set_local_machine_ip_number(local_address);
  /* Here the argument is a profile code, not a port class, and the count that comes back is not
     used. */
  host->get_enumerated_number_of_ports(PP_ARM_PROFILE);
}

/* Always leaves a terminated string when there is room for one: "probe" into 5 bytes becomes
   "prob", and NULL becomes an empty text. A size of 0 writes nothing. */
static void copy_text(char* out, size_t size, const char* text) {
  if (size == 0) return;
  snprintf(out, size, "%s", text != NULL ? text : "");
}

uint32_t probeport_host_auto_detect(const probeport_host* host, char* short_text, size_t short_size,
                                    char* long_text, size_t long_size) {
  /* The order is the preference: with no port in class 3 and two in class 5, the answer is 5 with
     the texts of its first port. */
  static const uint32_t classes[] = {3, 5, 7, 9};
  size_t i;
  for (i = 0; i < sizeof classes / sizeof classes[0]; ++i) {
    if (host->get_enumerated_number_of_ports(classes[i]) <= 0) continue;
    copy_text(short_text, short_size, host->get_port_descriptor_short(classes[i], 1));
    copy_text(long_text, long_size, host->get_port_descriptor(classes[i], 1));
    return classes[i];
  }
  copy_text(short_text, short_size, "");
  copy_text(long_text, long_size, "");
  return 0;
}

void probeport_host_list_hardware(const probeport_host* host, probeport_host_sink sink, void* context) {
  static const uint32_t classes[] = {3, 5, 4, 6, 7, 8, 9};
  /* One buffer serves all lines, so a sink that keeps a line must copy it. Longer lines are cut to
     299 characters. */
  char line[300];
  size_t i;
  int32_t index;
  host->reenumerate_all_port_types();
  for (i = 0; i < sizeof classes / sizeof classes[0]; ++i) {
    const int32_t count = host->get_enumerated_number_of_ports(classes[i]);
    for (index = 1; index <= count; ++index) {
      snprintf(line, sizeof line, "class %u : %s", (unsigned)classes[i],
               host->get_port_descriptor(classes[i], (uint32_t)index));
      sink(line, context);
    }
  }
}

int32_t probeport_host_port_list(const probeport_host* host, probeport_host_sink sink, void* context) {
  int32_t count = 0;
  int32_t index;
  /* The library writes the count through the data pointer; an answer of 0 means there is no list. */
  if (host->kv_special_features(PP_BUILD_HARDWARE_LIST, 0, 0, 0, 0, &count) == 0) return 0;
  /* Hardware lines are numbered from 0, unlike ports, which start at 1. */
  for (index = 0; index < count; ++index) {
    const char* line = NULL;
    if (host->kv_special_features(PP_GET_HARDWARE_LINE, 0, (uint32_t)index, 0, 0, (void*)&line) != 0 &&
        line != NULL)
      sink(line, context);
  }
  return count;
}
