#pragma once
// The own-PC list's model: one row, the DeviceList's local entry. Its name cannot be changed;
// a tick or a typed New IP goes to the local entry's forms of the DeviceList operations.
//
// GUI thread only. The model refers to the window's DeviceList, which outlives it.

#include "source/src/LanvoModelBase.h"

class OwnPcModel : public LanvoModelBase {
 public:
  explicit OwnPcModel(lanvo::DeviceList& devices);

  const lanvo::DeviceEntry* getEntry(unsigned int row) const override;
  void setEntryChecked(unsigned int row, bool value) override;
  void setEntryNewName(unsigned int, const std::wstring&) override {}
  void setEntryNewIp(unsigned int row, const lanvo::IpAddress& address) override;
};
