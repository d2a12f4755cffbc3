/*
 * Hands the shutdown of the Java link to the host.
 */
#include "kv/prog/support/host_access.h"

#include "kv/host_services.h"

namespace kv::prog {

void javalink_shutdown() { host_javalink_shutdown(); }

}  // namespace kv::prog
