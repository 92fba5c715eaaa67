/*
 * Serves the local entry as row 0 and forwards edits of that row to the DeviceList; any other row
 * reads as null and ignores writes.
 */
#include "source/src/OwnPcModel.h"

OwnPcModel::OwnPcModel(lanvo::DeviceList& devices_) : LanvoModelBase(devices_) { Reset(1); }

const lanvo::DeviceEntry* OwnPcModel::getEntry(unsigned int row) const {
  return row == 0 ? &devices.localEntry() : nullptr;
}

void OwnPcModel::setEntryChecked(unsigned int row, bool value) {
  if (row == 0) devices.setLocalChecked(value);
}

void OwnPcModel::setEntryNewIp(unsigned int row, const lanvo::IpAddress& address) {
  if (row == 0) devices.setLocalNewIpManually(address);
}
