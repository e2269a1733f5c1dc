#include "ModuleTables.h"

#include "TableBuilder.h"

namespace zksim {

void BuildSystemTable(FeatureTable& t) {
    Cat(t, "Root", "");
    Cat(t, "SystemInformation", "Root");
    const char* info = "SystemInformation";
    Str(t, "TLVendorName", info, 64).RO();
    Str(t, "TLModelName", info, 64).RO();
    Str(t, "TLID", info, 64).RO();
    Str(t, "TLVersion", info, 64).RO();
    Str(t, "TLFileName", info, 256).RO();
    Str(t, "TLPath", info, 512).RO();
    Str(t, "TLDisplayName", info, 128).RO();
    Str(t, "TLType", info, 16).RO();
    Int(t, "GenTLVersionMajor", info).RO();
    Int(t, "GenTLVersionMinor", info).RO();
    Cat(t, "InterfaceEnumeration", "Root");
    const char* ie = "InterfaceEnumeration";
    Cmd(t, "InterfaceUpdateList", ie).Tip("Updates the list of interfaces.");
    Int(t, "InterfaceSelectorMax", "").RO().Invisible().NoCache();
    Int(t, "InterfaceSelector", ie).Range(0, kMaxListedInterfaces - 1).PMax("InterfaceSelectorMax");
    Str(t, "InterfaceID", ie, 128).RO().Sel({"InterfaceSelector"}).NoCache();
    Str(t, "InterfaceDisplayName", ie, 128).RO().Sel({"InterfaceSelector"}).NoCache();
    Str(t, "InterfaceTLType", ie, 16).RO().Sel({"InterfaceSelector"}).NoCache();
}

void BuildInterfaceTable(FeatureTable& t, bool gigE, bool maker) {
    Cat(t, "Root", "");
    Cat(t, "InterfaceInformation", "Root");
    const char* info = "InterfaceInformation";
    Str(t, "InterfaceID", info, 128).RO();
    Str(t, "InterfaceDisplayName", info, 128).RO();
    Str(t, "InterfaceTLType", info, 16).RO();
    if (gigE) {
        Int(t, "GevInterfaceMACAddress", info).RO().Len(8).Repr("MACAddress");
        Int(t, "GevInterfaceSubnetIPAddress", info).RO().Repr("IPV4Address");
        Int(t, "GevInterfaceSubnetMask", info).RO().Repr("IPV4Address");
    }
    Cat(t, "DeviceEnumeration", "Root");
    const char* de = "DeviceEnumeration";
    if (maker)
        Bool(t, "zkInterfaceAutoDeleteLostDevicesEnable", de).Def(1).Expert();
    Cmd(t, "DeviceUpdateList", de).Tip("Updates the list of devices on this interface.");
    Int(t, "DeviceSelectorMax", "").RO().Invisible().NoCache();
    Int(t, "DeviceSelector", de).Range(0, kMaxListedDevices - 1).PMax("DeviceSelectorMax");
    const std::initializer_list<std::string> sel = {"DeviceSelector"};
    Str(t, "DeviceID", de, 128).RO().Sel(sel).NoCache();
    Str(t, "DeviceVendorName", de, 64).RO().Sel(sel).NoCache();
    Str(t, "DeviceModelName", de, 64).RO().Sel(sel).NoCache();
    Str(t, "DeviceSerialNumber", de, 32).RO().Sel(sel).NoCache();
    Enum(t, "DeviceAccessStatus", de)
        .RO()
        .NoCache()
        .Sel(sel)
        .Entries({{"Unknown", 0},
                  {"ReadWrite", 1},
                  {"ReadOnly", 2},
                  {"NoAccess", 3},
                  {"Busy", 4},
                  {"OpenReadWrite", 5},
                  {"OpenReadOnly", 6}});
    if (gigE) {
        Int(t, "GevDeviceIPAddress", de).RO().NoCache().Sel(sel).Repr("IPV4Address");
        Int(t, "GevDeviceSubnetMask", de).RO().NoCache().Sel(sel).Repr("IPV4Address");
        Int(t, "GevDeviceMACAddress", de).RO().NoCache().Len(8).Sel(sel).Repr("MACAddress");
    }
}

void BuildDeviceModuleTable(FeatureTable& t, bool gigE) {
    Cat(t, "Root", "");
    Cat(t, "DeviceInformation", "Root");
    const char* info = "DeviceInformation";
    Str(t, "DeviceID", info, 128).RO();
    Str(t, "DeviceVendorName", info, 64).RO();
    Str(t, "DeviceModelName", info, 64).RO();
    Str(t, "DeviceType", info, 16).RO();
    Str(t, "DeviceSerialNumber", info, 32).RO();
    Str(t, "DeviceUserID", info, 64).RO().NoCache();
    Enum(t, "DeviceAccessStatus", info)
        .RO()
        .NoCache()
        .Entries({{"Unknown", 0},
                  {"ReadWrite", 1},
                  {"ReadOnly", 2},
                  {"NoAccess", 3},
                  {"Busy", 4},
                  {"OpenReadWrite", 5},
                  {"OpenReadOnly", 6}});
    Int(t, "DeviceTimestampFrequency", info).RO().Len(8).Unit("Hz");
    if (gigE) {
        Int(t, "GevDeviceIPAddress", info).RO().Repr("IPV4Address");
        Int(t, "GevDeviceMACAddress", info).RO().Len(8).Repr("MACAddress");
    }
    // The device module's own event: the device was lost (EVENT_MODULE).
    Cat(t, "EventControl", "Root").Expert();
    Cat(t, "EventDeviceLostData", "EventControl");
    PortRow(t, "EventDeviceLostPort").Invisible().d.eventId = "A001";
    Int(t, "EventDeviceLost", "EventDeviceLostData").Len(2).OnPort("EventDeviceLostPort", 2).NoCache();
    Int(t, "EventDeviceLostTimestamp", "EventDeviceLostData")
        .Len(8)
        .OnPort("EventDeviceLostPort", 8)
        .NoCache();
    Cat(t, "StreamEnumeration", "Root");
    Int(t, "StreamSelectorMax", "").RO().Invisible();
    Int(t, "StreamSelector", "StreamEnumeration").Range(0, kMaxStreams - 1).PMax("StreamSelectorMax");
    Str(t, "StreamID", "StreamEnumeration", 64).RO().Sel({"StreamSelector"});
}

void BuildStreamTable(FeatureTable& t) {
    Cat(t, "Root", "");
    Cat(t, "StreamInformation", "Root");
    Str(t, "StreamID", "StreamInformation", 64).RO();
    Enum(t, "StreamType", "StreamInformation")
        .RO()
        .Entries({{"Mixed", 0}, {"GEV", 1}, {"U3V", 2}, {"Custom", 3}});
    Cat(t, "BufferHandlingControl", "Root");
    const char* bh = "BufferHandlingControl";
    Enum(t, "StreamBufferHandlingMode", bh).Entries({{"OldestFirst", 0}});
    Int(t, "StreamAnnouncedBufferCount", bh).RO().NoCache();
    Int(t, "StreamAnnounceBufferMinimum", bh).RO().Def(1);
    Cat(t, "StreamInformationCounters", "Root");
    const char* sc = "StreamInformationCounters";
    Int(t, "StreamDeliveredFrameCount", sc).RO().Len(8).NoCache();
    Int(t, "StreamLostFrameCount", sc).RO().Len(8).NoCache();
    Int(t, "StreamStartedFrameCount", sc).RO().Len(8).NoCache();
    Bool(t, "StreamIsGrabbing", sc).RO().NoCache();
}

} // namespace zksim
