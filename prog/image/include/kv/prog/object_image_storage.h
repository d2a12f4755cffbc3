// The library's image store behind the three data-storage exports: the
// bytes go into object_image(). The assembly installs it.
#pragma once

#include "kv/prog/image_storage.h"

namespace kv::prog {

ImageStorage& object_image_storage();

}  // namespace kv::prog
