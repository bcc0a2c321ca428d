// The machine's identity: one stable text per machine that secure files are bound to and that
// the platform services hand on.
#pragma once

#include <string>
#include <vector>

// The save-area file that keeps the identity of a machine without a readable machine id.
constexpr const char* kDeviceIdFileName = "device_id.txt";

// The operating system's machine id (/etc/machine-id, then /var/lib/dbus/machine-id); on a
// machine without one, a random id made once and kept in the save area, so that such machines
// never share an identity. Read once per run.
std::string GetDeviceId();

// Test hooks: where the machine id is looked for (in order), and the cached identity forgotten.
void DeviceId_SetSources(const std::vector<std::string>& files);
void DeviceId_Reset();
