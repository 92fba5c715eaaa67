#pragma once
// The URL through which a configuration job reaches a device after the broadcast step: its web
// port at its current address, with the service login "techuser" for devices of class 4 (the
// only class whose default login differs). With credentials (a device whose login was
// changed) they go into the user and password parts. Pure function; any thread.
//
//   class 4 at 192.168.0.30, HTTP port 80:  http://techuser@192.168.0.30:80
//   any other class:                        http://192.168.0.30:80
//   with user "installer", password "pw":   http://installer:pw@192.168.0.30:80
#include "source/src/config/DeviceCredentials.h"
#include "source/src/config/UrlParts.h"
#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/DeviceEntry.h"

namespace lanvo {

// `credentials` null: the device's default login. Non-null credentials must have passed
// credentialsProblem.
UrlParts deviceUrlParts(const DeviceEntry& entry, const DeviceCredentials* credentials = nullptr);

}  // namespace lanvo
