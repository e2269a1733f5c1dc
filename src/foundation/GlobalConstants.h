// Names the whole driver shares. They are constants, so they exist before any
// export runs and need no order of construction.
#pragma once

namespace zk {

// The producer configuration file.
inline constexpr const char kProducerConfigurationFileName[] = "GenTLProducerConfigurationData.xml";

// The feature bag that the device function objects store.
inline constexpr const char kGenICamFeatureBagName[] =
    "GenICamFeatureBag_91473E04-B76B-422d-8F52-A5D5A768C984";

// The debug-flags file every log writer is configured from.
inline constexpr const char kDebugFlagsFileName[] = "zkDebugFlags.zkd";

// Keys of a firmware package description.
inline constexpr const char kFirmwareKeyDescription[] = "Description";
inline constexpr const char kFirmwareKeyName[] = "Name";
inline constexpr const char kFirmwareKeyRevisionMax[] = "RevisionMax";
inline constexpr const char kFirmwareKeyRevisionMin[] = "RevisionMin";
inline constexpr const char kFirmwareKeyType[] = "Type";
inline constexpr const char kFirmwareKeyVersion[] = "Version";

// Keys of the setting hierarchy of stored settings.
inline constexpr const char kSettingHierarchyName[] = "_SettingHierarchy";
inline constexpr const char kSettingHierarchyRegistryRoot[] = "SOFTWARE\\QUORVAL\\Settings\\";
inline constexpr const char kSettingHierarchyKeyName[] = "name";
inline constexpr const char kSettingHierarchyEntry[] = "HierarchyEntry";
inline constexpr const char kSettingHierarchyTable[] = "HierarchyTable";

} // namespace zk
