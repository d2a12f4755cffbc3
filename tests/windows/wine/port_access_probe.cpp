// The 32-bit parallel-port access's first answers, for the runner to
// compare: under WOW64 everything is "not available" (38), else the missing
// kernel driver makes the open fail (39).
#include <cstdio>

#include "kv/parport/kvdrv.h"
#include "kv/parport/oscheck3.h"

int main() {
  namespace pp = kv::parport;
  const bool wow64 = pp::is_wow64_process();
  const unsigned open = pp::kvdrv_open(1);
  const unsigned map = pp::kvdrv_map_regions();
  std::uint16_t base = 0;
  const unsigned bios = pp::kvdrv_read_bios_lpt_base(base, 1);
  const unsigned control = pp::kvdrv_control();
  std::printf("wow64=%d open=%u map=%u bios=%u control=%u\n", wow64 ? 1 : 0, open, map, bios, control);
  return 0;
}
