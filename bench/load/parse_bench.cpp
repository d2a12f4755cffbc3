// The parse of a 4 MiB image as an S-record and as an Intel HEX file through
// the load front end (object data only) against srec_cat reading the same
// file and writing it to /dev/null, in the same run; each time is the
// fastest of three.
#include <cstdio>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/temp_dir.h"
#include "process_timing.h"

namespace {

using kv::bench::fastest;
using kv::bench::shell;

constexpr std::uint32_t kImageBytes = 4 * 1024 * 1024;

}  // namespace

int main() {
  kv::testing::TempDir files;
  struct Format {
    const char* name;
    const char* srec_cat_format;
    const char* extension;
  };
  int failures = 0;
  for (const Format& format : {Format{"S-record", "", "srec"}, Format{"Intel HEX", "-intel", "hex"}}) {
    const std::string path = files.file(std::string("image.") + format.extension);
    if (!shell(std::string(KV_SREC_CAT) + " -generate 0x08000000 " +
               std::to_string(0x08000000 + kImageBytes) + " -random -o " + path + " " +
               format.srec_cat_format)) {
      std::printf("%-10s FAILED: srec_cat could not write the file\n", format.name);
      ++failures;
      continue;
    }
    const double ours = fastest([&] {
      return kv::load::load_file_data(path, kv::load::load_type::Load_object) &&
             kv::dbinfo::get_object_byte_count() == kImageBytes;
    });
    const double peer = fastest([&] {
      return shell(std::string(KV_SREC_CAT) + " " + path + " " + format.srec_cat_format + " -o /dev/null " +
                   format.srec_cat_format);
    });
    if (ours < 0 || peer < 0) {
      std::printf("%-10s FAILED: %s\n", format.name, ours < 0 ? "the load failed" : "srec_cat failed");
      ++failures;
      continue;
    }
    std::printf("%-10s 4 MiB: front end %.3f s, srec_cat %.3f s, ratio %.2f\n", format.name, ours, peer,
                ours / peer);
  }
  return failures == 0 ? 0 : 1;
}
