/* Entries of the binder's test library; kvbd_calls counts every call made. */
static int calls;

int kvbd_calls(void) { return calls; }

int kvbd_add(int a, int b) {
  ++calls;
  return a + b;
}

const char* kvbd_name(void) {
  ++calls;
  return "binder demo";
}

void kvbd_touch(int* target) {
  ++calls;
  *target = 42;
}
