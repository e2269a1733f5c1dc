// The feature tables of the producer's own modules (System, Interface,
// Device, DataStream): the features GenTL's standard feature naming gives
// them, backed by registers the module keeps current.
#pragma once

#include "FeatureTable.h"

#include <cstdint>

namespace zksim {

constexpr uint64_t kModuleFeatureBase = 0x1000;
constexpr uint64_t kModuleDescriptionAddress = 0x100000;
// Capacity of the module's selector tables.
constexpr uint32_t kMaxListedInterfaces = 16;
constexpr uint32_t kMaxListedDevices = 64;
constexpr uint32_t kMaxStreams = 8;
// EVENT_MODULE of a device module whose device was lost.
constexpr uint16_t kEventDeviceLost = 0xA001;

void BuildSystemTable(FeatureTable& table);
void BuildInterfaceTable(FeatureTable& table, bool gigE, bool maker);
void BuildDeviceModuleTable(FeatureTable& table, bool gigE);
void BuildStreamTable(FeatureTable& table);

} // namespace zksim
