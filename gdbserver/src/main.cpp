// kvgdbserver_console: the GDB server's start-up, service and shutdown.
#include "kv/gdbserver/banner.h"

int main() {
  kv::gdbserver::print_banner();
  return 0;
}
