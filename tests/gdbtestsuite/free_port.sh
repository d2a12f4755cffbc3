# free_port: prints a TCP port on the loopback that nothing listens on now, so
# scripts that run beside others (ctest in parallel, other work trees) do not
# share a fixed port.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# free_server_port: the first of the ports a GDB server takes from its server
# port on (every second one, ten of them), all free now, below the ports the
# system hands to clients (32768 on), from a place the process number chooses.
free_server_port() {
  python3 - "$$" <<'PY'
import socket, sys
first, span, spans = 20000, 20, 600
def bindable(port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()
start = int(sys.argv[1]) % spans
for k in range(spans):
    base = first + ((start + k) % spans) * span
    if all(bindable(base + 2 * i) for i in range(10)):
        print(base)
        sys.exit(0)
sys.exit("no free span of GDB server ports below 32768")
PY
}
