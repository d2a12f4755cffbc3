/* A GiveIO driver of our own for the tests under wine: its device GIVEIO
 * opens and closes, and it unloads when its service stops. */
#include <ntddk.h>

static PDEVICE_OBJECT device;

static NTSTATUS open_or_close(PDEVICE_OBJECT target, PIRP irp) {
  (void)target;
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

static void unload(PDRIVER_OBJECT driver) {
  UNICODE_STRING link;
  (void)driver;
  RtlInitUnicodeString(&link, L"\\DosDevices\\GIVEIO");
  IoDeleteSymbolicLink(&link);
  IoDeleteDevice(device);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  UNICODE_STRING name, link;
  NTSTATUS status;
  (void)registry_path;
  RtlInitUnicodeString(&name, L"\\Device\\giveio");
  RtlInitUnicodeString(&link, L"\\DosDevices\\GIVEIO");
  status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(device);
    return status;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = open_or_close;
  driver->MajorFunction[IRP_MJ_CLOSE] = open_or_close;
  driver->DriverUnload = unload;
  return STATUS_SUCCESS;
}
