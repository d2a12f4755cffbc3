/* A parallel-port kernel driver of our own for the tests under wine. Its
 * devices KVDRV1 to KVDRV3 answer the driver's four requests: device 3
 * refuses to map its regions. Each device has four register regions of one
 * page (the first word of region r = 1, 3, 4 of device d reads
 * 0xC0DE0000 + 0x10 d + r)
 * and low memory whose BIOS data area lists LPT1 0x378 and LPT2 0x278. Both
 * are sections mapped into the requesting process below 2 GiB, since the
 * replies carry 32-bit addresses. Region 2, which the port code never
 * touches, counts the requests the device received: words 0 to 3 for the
 * requests 0x811, 0x824, 0x827 and 0x828. */
#include <ntddk.h>

#define DEVICES 3
#define FUNCTION_OF(code) (((code) >> 2) & 0xFFF)

struct device_state {
  int number;
  HANDLE registers; /* section of the four regions */
  ULONG* own_view;  /* the driver's view of them */
};

static HANDLE low_memory;

static NTSTATUS new_section(HANDLE* section, ULONG bytes, void** own_view) {
  LARGE_INTEGER size;
  SIZE_T view_size = 0;
  NTSTATUS status;
  size.QuadPart = bytes;
  status = ZwCreateSection(section, SECTION_ALL_ACCESS, NULL, &size, PAGE_READWRITE, SEC_COMMIT, NULL);
  if (!NT_SUCCESS(status)) return status;
  *own_view = NULL;
  return ZwMapViewOfSection(*section, ZwCurrentProcess(), own_view, 0, 0, NULL, &view_size, ViewUnmap, 0,
                            PAGE_READWRITE);
}

/* Maps the section into the process that sent the request; 0 on failure. */
static ULONG map_into_requester(PIRP irp, HANDLE section) {
  OBJECT_ATTRIBUTES attributes;
  CLIENT_ID client = {0, 0};
  HANDLE process = NULL;
  void* view = NULL;
  SIZE_T size = 0;
  NTSTATUS status;
  if (irp->Tail.Overlay.Thread == NULL) return 0;
  client.UniqueProcess = PsGetThreadProcessId(irp->Tail.Overlay.Thread);
  InitializeObjectAttributes(&attributes, NULL, 0, NULL, NULL);
  if (!NT_SUCCESS(ZwOpenProcess(&process, PROCESS_ALL_ACCESS, &attributes, &client))) return 0;
  status =
      ZwMapViewOfSection(section, process, &view, 0x7FFFFFFF, 0, NULL, &size, ViewUnmap, 0, PAGE_READWRITE);
  ZwClose(process);
  return NT_SUCCESS(status) ? (ULONG)(ULONG_PTR)view : 0;
}

static NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR bytes) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = NT_SUCCESS(status) ? bytes : 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

static NTSTATUS open_or_close(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS request(PDEVICE_OBJECT device, PIRP irp) {
  struct device_state* state = device->DeviceExtension;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  ULONG* buffer = irp->AssociatedIrp.SystemBuffer;
  ULONG* counts = state->own_view + 1024; /* region 2 */
  ULONG r;
  if ((code >> 16) != 0x22 || (code & 0xC003) != 0) return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  switch (FUNCTION_OF(code)) {
    case 0x811:
      ++counts[0];
      if (in != 4 || out != 64) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      return complete(irp, STATUS_SUCCESS, 64);
    case 0x824:
      ++counts[1];
      if (in != 0 || out < 48 || state->number == 3) return complete(irp, STATUS_UNSUCCESSFUL, 0);
      RtlZeroMemory(buffer, 48);
      buffer[1] = map_into_requester(irp, state->registers);
      if (buffer[1] == 0) return complete(irp, STATUS_UNSUCCESSFUL, 0);
      for (r = 2; r <= 4; ++r) buffer[r] = buffer[1] + (r - 1) * 4096;
      return complete(irp, STATUS_SUCCESS, 48);
    case 0x827:
      ++counts[2];
      if (in != 12 || out != 4 || buffer[0] != 0x408 || buffer[1] != 0 || buffer[2] != 500)
        return complete(irp, STATUS_INVALID_PARAMETER, 0);
      buffer[0] = map_into_requester(irp, low_memory);
      return complete(irp, buffer[0] != 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL, 4);
    case 0x828:
      ++counts[3];
      if (out != 4) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      buffer[0] = 0;
      return complete(irp, STATUS_SUCCESS, 4);
    default:
      return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

static NTSTATUS create_device(PDRIVER_OBJECT driver, int number) {
  WCHAR device_name[] = L"\\Device\\KVDRV0";
  WCHAR link_name[] = L"\\DosDevices\\KVDRV0";
  UNICODE_STRING device_text, link_text;
  PDEVICE_OBJECT device;
  struct device_state* state;
  ULONG r;
  NTSTATUS status;
  device_name[13] = link_name[17] = (WCHAR)(L'0' + number);
  RtlInitUnicodeString(&device_text, device_name);
  RtlInitUnicodeString(&link_text, link_name);
  status = IoCreateDevice(driver, sizeof *state, &device_text, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  state = device->DeviceExtension;
  state->number = number;
  status = new_section(&state->registers, 4 * 4096, (void**)&state->own_view);
  if (!NT_SUCCESS(status)) return status;
  for (r = 1; r <= 4; ++r) state->own_view[(r - 1) * 1024] = 0xC0DE0000 + 0x10 * number + r;
  RtlZeroMemory(state->own_view + 1024, 16);
  return IoCreateSymbolicLink(&link_text, &device_text);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  USHORT* low;
  NTSTATUS status;
  int number;
  (void)registry_path;
  status = new_section(&low_memory, 4096, (void**)&low);
  if (!NT_SUCCESS(status)) return status;
  low[0x408 / 2] = 0x378;
  low[0x40A / 2] = 0x278;
  low[0x40C / 2] = 0;
  for (number = 1; number <= DEVICES; ++number) {
    status = create_device(driver, number);
    if (!NT_SUCCESS(status)) return status;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = open_or_close;
  driver->MajorFunction[IRP_MJ_CLOSE] = open_or_close;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = request;
  return STATUS_SUCCESS;
}
