// C++ access to a simulated producer's test control interface: loads the
// producer file (the same instance a consumer in this process uses) and
// resolves the zkSimCtl_* functions. Header only; link with the dl library.
//
//   zksim::SimControlClient sim(zktest::ProducerDirectory() + "/zkGenTLProducer.cti");
//   sim.Call(sim.Unplug, "TX000001");
//   std::string log = sim.CallLog();
#pragma once

#include "simproducer/SimControl.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zksim {

class SimControlClient {
public:
    explicit SimControlClient(const std::string& producerPath) {
        handle_ = dlopen(producerPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error("cannot load " + producerPath + ": " + dlerror());
        Resolve(Reset, "zkSimCtl_Reset");
        Resolve(AddInterface, "zkSimCtl_AddInterface");
        Resolve(RemoveInterface, "zkSimCtl_RemoveInterface");
        Resolve(AddCamera, "zkSimCtl_AddCamera");
        Resolve(RemoveCamera, "zkSimCtl_RemoveCamera");
        Resolve(Unplug, "zkSimCtl_Unplug");
        Resolve(Replug, "zkSimCtl_Replug");
        Resolve(SetCameraOption, "zkSimCtl_SetCameraOption");
        Resolve(EditFeature, "zkSimCtl_EditFeature");
        Resolve(InjectError, "zkSimCtl_InjectError");
        Resolve(InjectErrorWhen, "zkSimCtl_InjectErrorWhen");
        Resolve(InjectDelay, "zkSimCtl_InjectDelay");
        Resolve(ClearInjections, "zkSimCtl_ClearInjections");
        Resolve(GetCallLog, "zkSimCtl_GetCallLog");
        Resolve(GetCallCount, "zkSimCtl_GetCallCount");
        Resolve(SetCallLogEnabled, "zkSimCtl_SetCallLogEnabled");
        Resolve(GetWriteLog, "zkSimCtl_GetWriteLog");
        Resolve(ClearLogs, "zkSimCtl_ClearLogs");
        Resolve(ReadRegister, "zkSimCtl_ReadRegister");
        Resolve(WriteRegister, "zkSimCtl_WriteRegister");
        Resolve(GetDescription, "zkSimCtl_GetDescription");
        Resolve(GetFeatureAddress, "zkSimCtl_GetFeatureAddress");
        Resolve(GetFile, "zkSimCtl_GetFile");
        Resolve(GetValue, "zkSimCtl_GetValue");
        Resolve(InjectFrameFault, "zkSimCtl_InjectFrameFault");
        Resolve(FireTrigger, "zkSimCtl_FireTrigger");
    }
    ~SimControlClient() {
        if (handle_)
            dlclose(handle_);
    }
    SimControlClient(const SimControlClient&) = delete;
    SimControlClient& operator=(const SimControlClient&) = delete;

    // Any symbol of the file (GenTL functions included), or null.
    void* Symbol(const char* name) const { return dlsym(handle_, name); }

    // Calls a control function and throws when it fails.
    template <class F, class... A>
    void Call(F* f, A... args) const {
        const int32_t rc = f(args...);
        if (rc != 0)
            throw std::runtime_error("simulated producer control failed: " + std::to_string(rc));
    }

    std::string CallLog() const {
        return Text([&](char* b, size_t* s) { return GetCallLog(b, s); });
    }
    std::string WriteLog(const std::string& serial) const {
        return Text([&](char* b, size_t* s) { return GetWriteLog(serial.c_str(), b, s); });
    }
    std::string Description(const std::string& serial) const {
        return Text([&](char* b, size_t* s) { return GetDescription(serial.c_str(), b, s); });
    }
    uint32_t CallCount(const std::string& function) const {
        uint32_t n = 0;
        Call(GetCallCount, function.c_str(), &n);
        return n;
    }
    uint64_t Value(const std::string& serial, const std::string& name) const {
        uint64_t v = 0;
        Call(GetValue, serial.c_str(), name.c_str(), &v);
        return v;
    }

    // A log may grow between the size query and the read (the producer's
    // threads keep writing it): the read then reports the larger size, and
    // the text is read again into a buffer of that size until it fits.
    template <class Get>
    static std::string Text(Get get) {
        size_t size = 0;
        if (get(nullptr, &size) != 0)
            throw std::runtime_error("simulated producer control: size query failed");
        std::vector<char> buffer;
        for (;;) {
            buffer.assign(size + 1, '\0');
            size_t given = buffer.size();
            if (get(buffer.data(), &given) == 0)
                return std::string(buffer.data());
            // Too small: `given` now holds the size needed. Anything else is
            // a real failure.
            if (given <= buffer.size())
                throw std::runtime_error("simulated producer control: read failed");
            size = given;
        }
    }

    decltype(&zkSimCtl_Reset) Reset = nullptr;
    decltype(&zkSimCtl_AddInterface) AddInterface = nullptr;
    decltype(&zkSimCtl_RemoveInterface) RemoveInterface = nullptr;
    decltype(&zkSimCtl_AddCamera) AddCamera = nullptr;
    decltype(&zkSimCtl_RemoveCamera) RemoveCamera = nullptr;
    decltype(&zkSimCtl_Unplug) Unplug = nullptr;
    decltype(&zkSimCtl_Replug) Replug = nullptr;
    decltype(&zkSimCtl_SetCameraOption) SetCameraOption = nullptr;
    decltype(&zkSimCtl_EditFeature) EditFeature = nullptr;
    decltype(&zkSimCtl_InjectError) InjectError = nullptr;
    decltype(&zkSimCtl_InjectErrorWhen) InjectErrorWhen = nullptr;
    decltype(&zkSimCtl_InjectDelay) InjectDelay = nullptr;
    decltype(&zkSimCtl_ClearInjections) ClearInjections = nullptr;
    decltype(&zkSimCtl_GetCallLog) GetCallLog = nullptr;
    decltype(&zkSimCtl_GetCallCount) GetCallCount = nullptr;
    decltype(&zkSimCtl_SetCallLogEnabled) SetCallLogEnabled = nullptr;
    decltype(&zkSimCtl_GetWriteLog) GetWriteLog = nullptr;
    decltype(&zkSimCtl_ClearLogs) ClearLogs = nullptr;
    decltype(&zkSimCtl_ReadRegister) ReadRegister = nullptr;
    decltype(&zkSimCtl_WriteRegister) WriteRegister = nullptr;
    decltype(&zkSimCtl_GetDescription) GetDescription = nullptr;
    decltype(&zkSimCtl_GetFeatureAddress) GetFeatureAddress = nullptr;
    decltype(&zkSimCtl_GetFile) GetFile = nullptr;
    decltype(&zkSimCtl_GetValue) GetValue = nullptr;
    decltype(&zkSimCtl_InjectFrameFault) InjectFrameFault = nullptr;
    decltype(&zkSimCtl_FireTrigger) FireTrigger = nullptr;

private:
    template <class F>
    void Resolve(F*& f, const char* name) {
        f = reinterpret_cast<F*>(dlsym(handle_, name));
        if (!f)
            throw std::runtime_error(std::string("the producer lacks ") + name);
    }

    void* handle_ = nullptr;
};

} // namespace zksim
