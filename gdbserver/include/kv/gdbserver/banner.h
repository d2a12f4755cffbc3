// The lines the server prints before anything else.
#pragma once

namespace kv::gdbserver {

void print_banner();

}  // namespace kv::gdbserver
