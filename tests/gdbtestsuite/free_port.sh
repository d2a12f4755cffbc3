# free_port: prints a TCP port on the loopback that nothing listens on now, so
# scripts that run beside others (ctest in parallel, other work trees) do not
# share a fixed port.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
