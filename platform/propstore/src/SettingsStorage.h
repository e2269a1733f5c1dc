// Where stored settings and data blocks live: files below the data folder,
// keys of the registry store, or named data blocks.
#pragma once

#include <cstdint>
#include <string>

namespace zkprop {

enum class StorageForm { File, Registry, DataBlock };

// Registry when bit 0 is set, else the data block with 0x4000, else a file.
StorageForm FormOf(int32_t flags);

// Each returns 0, -2019 when there is nothing stored under the name, -2025
// when the storage cannot be read or written, -2029 for a name the storage
// cannot hold; with a last-error text.
int32_t ReadStored(const std::string& name, StorageForm form, int32_t scope, std::string& text);
int32_t WriteStored(const std::string& name, StorageForm form, int32_t scope, const std::string& text);
int32_t DeleteStored(const std::string& name, StorageForm form, int32_t scope);
int32_t StoredExists(const std::string& name, StorageForm form, int32_t scope);

// The file of a setting in the file form.
int32_t SettingFilePath(const std::string& name, std::string& path);

int32_t ReadBlock(const std::string& name, std::string& data);
int32_t WriteBlock(const std::string& name, const std::string& data);

} // namespace zkprop
