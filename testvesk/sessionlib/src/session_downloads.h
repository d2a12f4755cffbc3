// A host's download: the memory writes between start_download and
// end_download go into the download image instead of the target.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

// Always 0.
std::uint32_t Start_Download();
bool End_Download();
// Ends a download without programming or writing anything: the image is emptied.
void abandon_download();

}  // namespace kv::sessionlib
