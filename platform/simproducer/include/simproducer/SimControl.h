/* The test control interface of the simulated GenTL producers.
 *
 * Every simulated producer file (*.cti) exports these functions besides the
 * GenTL ones. A consumer never calls them; a test reaches them by loading the
 * same file with dlopen (which gives it the instance the consumer uses) and
 * looking the names up with dlsym. SimControlClient.h does that for C++.
 *
 * Every function returns 0 on success and a negative GenTL status otherwise:
 * GC_ERR_INVALID_PARAMETER (-1009) for a bad argument, GC_ERR_INVALID_ID
 * (-1007) for an unknown interface, camera or feature, GC_ERR_BUFFER_TOO_SMALL
 * (-1016) for a text that does not fit. Functions returning text follow the
 * GenTL size protocol: a NULL buffer asks for the size (with the NUL).
 * Thread-safe; callable before GCInitLib.
 *
 * Cameras are named by their serial number.
 */
#ifndef ZK_SIMPRODUCER_SIMCONTROL_H
#define ZK_SIMPRODUCER_SIMCONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The simulated world ------------------------------------------------
 * A consumer sees changes only after TLUpdateInterfaceList or
 * IFUpdateDeviceList, as with real hardware. */

/* Closes everything a consumer opened, un-initialises the library, clears
 * logs and injections, and restores the producer's starting world. */
int32_t zkSimCtl_Reset(void);
/* tlType: "GEV", "U3V", "CL", "Custom", ... */
int32_t zkSimCtl_AddInterface(const char* interfaceId, const char* tlType, const char* displayName);
int32_t zkSimCtl_RemoveInterface(const char* interfaceId);
/* model: "standard" (a standard machine-vision camera), "maker" (the
 * maker's GigE Vision camera of the X line), "maker-s" (of the S line),
 * "maker-u3" (the maker's USB3 Vision camera, family 0x20000; plug it into a
 * U3V interface) or "maker-drumlin" (GigE Vision, family 0x50000).
 * The serial must be unique. */
int32_t zkSimCtl_AddCamera(const char* interfaceId, const char* model, const char* serial);
int32_t zkSimCtl_RemoveCamera(const char* serial);
/* Unplug: the camera leaves its interface (open devices on it are lost and
 * their EVENT_ERROR fires); Replug: it is back with the same serial. */
int32_t zkSimCtl_Unplug(const char* serial);
int32_t zkSimCtl_Replug(const char* serial);

/* Camera options (value as text):
 *   "UserName"               user-defined name
 *   "ResetVanishMs"          how long DeviceReset makes the camera vanish (default 1000)
 *   "ExternalAccess"         "None", "Read", "Control", "Exclusive": another application holds it
 *   "Zipped"                 "1": serve the description file zipped, "0": plain
 *   "ExtraUrl"               append a further description-file URL; "" removes them
 *   "RemoteEvents"           "0": EVENT_REMOTE_DEVICE cannot be registered
 *   "BootProgrammerOutdated" "1" or "0"
 *   "LatestFirmware"         DEVICE_INFO_FIRMWARE_VERSION_LATEST
 *   "PendingReads:<feature>" reads of a command's register that still report it running
 *   "StreamCount"            data streams of the device (1 to 8, default 1)
 *   "Unlimited"              "1": no frame period; frames come as fast as buffers are queued
 *   "ChunkDescriptors"       "0": chunk buffers come without their chunk list (a broken producer)
 *   "LostHandle"             "Invalid" (default): a lost device's handle answers only DevClose;
 *                            "Keep": it still answers DevGetInfo (access status and the rest)
 *   "BusyAccessStatus"       the next n DEVICE_INFO_ACCESS_STATUS answers of DevGetInfo while the
 *                            camera is plugged in say busy (4), then the true status
 *   "SectionUnlockWord"      the maker's 0x108xxxx cameras: non-zero makes writes to the user-data
 *                            table (0x10800F0 to 0x10802EF) fail with GC_ERR_ACCESS_DENIED unless
 *                            the lock word at 0x10802F0 holds this value (camera byte order); "0" off
 *   "ManufacturerInfo"       replaces the manufacturer information (e.g. "FW=2.40.0.0;RT7X1936")
 *   "FirmwareVersion"        the firmware version the camera reports (DeviceFirmwareVersion, the
 *                            "FW=" entry of the maker's manufacturer information); seen by the next
 *                            enumeration
 *   "FlashFails"             the next n ZkFlashWrite operations report Failure (-1: every one)
 *   "FlashEraseIgnored"      S line: the next n flash page erases do nothing (a worn page)
 * The maker's cameras' HDR and LUT shapes (each builds the register map anew, with every feature
 * at its start value: set them before opening the camera):
 *   "HDRFamilies"            "Both" (start), "Standard", "Maker" or "None": the HDR families described
 *   "HDRParameterIndexMax"   the maximum of HDRParameterIndex (start 1)
 *   "LUTSelectorEntries"     LUTSelector's entries as "Name:value,..." (start "Luminance:0")
 *   "LUTIndexMax"            the maximum of LUTIndex (start 1023); LUTValueAll holds a 4-byte
 *                            big-endian entry per index and keeps what was written */
int32_t zkSimCtl_SetCameraOption(const char* serial, const char* key, const char* value);

/* Edits a camera's feature table; the description file is generated anew.
 *   "remove"  feature                   left out of the description (its register stays)
 *   "restore" feature                   described again
 *   "rename"  feature, new name
 *   "access"  feature, "RO", "WO" or "RW"
 *   "entries" feature, "A:0,B:1"        an enumeration's entries, replaced
 *   "add"     definition                a new feature, defined by "key=value;..." with
 *             kind (Integer, Float, Boolean, Enumeration, Command, String),
 *             name, category (default "DeviceControl"), access, min, max, inc,
 *             value, length, unit, visibility, entries ("A:0,B:1")
 * A feature is named by its original name or its current one. */
int32_t zkSimCtl_EditFeature(const char* serial, const char* operation, const char* feature,
                             const char* value);

/* ---- Faults ---------------------------------------------------------------
 * function: a GenTL export name ("IFOpenDevice", "TLIZK_DevSetParam", ...).
 * count: calls to affect, -1 until cleared; skip: matching calls let through
 * first. InjectErrorWhen affects only calls whose logged argument argIndex
 * (0 to 2, as the call log shows them) equals argValue. */
int32_t zkSimCtl_InjectError(const char* function, int32_t error, int32_t count, uint32_t skip);
int32_t zkSimCtl_InjectErrorWhen(const char* function, int32_t argIndex, uint64_t argValue, int32_t error,
                                 int32_t count);
int32_t zkSimCtl_InjectDelay(const char* function, uint32_t delayMs, int32_t count);
int32_t zkSimCtl_ClearInjections(void);

/* Faults of the next `count` frames the camera makes:
 *   "incomplete"  half of the image arrives; the buffer is incomplete (missing packets on GigE Vision)
 *   "drop"        the frame is lost on the way (its frame ID is skipped)
 *   "late"        the frame comes `value` ms late
 *   "corrupt"     the frame is marked corrupt (BUFFER_INFO_IS_CORRUPT, the maker's block)
 *   "resend"      `value` packets were recovered by resends */
int32_t zkSimCtl_InjectFrameFault(const char* serial, const char* kind, uint32_t count, uint32_t value);
/* A signal on a trigger source of the camera ("Software", "Line0", ...). */
int32_t zkSimCtl_FireTrigger(const char* serial, const char* source);

/* ---- Logs -------------------------------------------------------------------
 * Call log: one line per GenTL call, "Name(0x<a0>, 0x<a1>, 0x<a2>) -> <status>"
 * with, for the TLIZK_* set functions, " item=<n> value=<v>".
 * Write log of a camera: one line per write through its remote port,
 * "0x<address> <size> <hex bytes, at most 1024> -> <status>". */
int32_t zkSimCtl_GetCallLog(char* buffer, size_t* size);
int32_t zkSimCtl_GetCallCount(const char* function, uint32_t* count);
int32_t zkSimCtl_SetCallLogEnabled(int32_t enabled);
int32_t zkSimCtl_GetWriteLog(const char* serial, char* buffer, size_t* size);
int32_t zkSimCtl_ClearLogs(void);

/* ---- Registers and content ---------------------------------------------------
 * Direct access to a camera's memory, bypassing feature checks and logs. */
int32_t zkSimCtl_ReadRegister(const char* serial, uint64_t address, void* buffer, size_t size);
int32_t zkSimCtl_WriteRegister(const char* serial, uint64_t address, const void* buffer, size_t size);
/* The camera's description file as XML text (unzipped). */
int32_t zkSimCtl_GetDescription(const char* serial, char* buffer, size_t* size);
/* Address of a camera feature's register (element 0); GC_ERR_INVALID_ID when
 * the feature has none. */
int32_t zkSimCtl_GetFeatureAddress(const char* serial, const char* feature, uint64_t* address);
/* A file of the camera's file access, by its FileSelector value. */
int32_t zkSimCtl_GetFile(const char* serial, int64_t file, void* buffer, size_t* size);
/* Counters and values set through the maker's functions:
 * "GvcpTimeoutMs", "AutoNegotiate", "AutoNegotiateMode", "SwitchoverEnable",
 * "SwitchoverKey", "BootProgrammerUpdates", "BootLoaderWrites",
 * "FirmwareUpdates" (successful ZkFlashWrite operations), "Resets"
 * (DeviceReset executions), "LegacyMode", "ProductionFeatures" (serial ignored for
 * the last two); "BusyAccessStatus" (busy answers left) and "Reads:<feature>"
 * (reads through the remote port that touched the feature's register).
 * The maker's set-up registers: "Commits" and "LastCommit" (writes to the
 * commit register 0x1080050), "KeyWrites" and "KeyInt:<decimal key>" (the
 * integer data stored by a key write), "FlashWrites" (S line: 32 written to
 * 0xB0000064 in manufacturer mode) and "ManufacturerMode" (S line).
 * The S line's flash: "FlashErases" (pages erased through 0xB000006C),
 * "FlashSaves" and "LastFlashSave" (writes to the save register 0xB0000070),
 * "FpgaCommits" and "LastFpgaCommit" (writes to the FPGA commit register
 * 0xB0000080, each of which restarts the camera as DeviceReset does).
 * "Reachable": 1 while the camera is plugged in and not restarting. */
int32_t zkSimCtl_GetValue(const char* serial, const char* name, uint64_t* value);

#ifdef __cplusplus
}
#endif

#endif /* ZK_SIMPRODUCER_SIMCONTROL_H */
