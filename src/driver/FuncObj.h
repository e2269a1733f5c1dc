// The element of a driver object's processing chain. Every step a request
// passes is one function object: the device element first, then the host
// processing steps, then the buffer step. The chain is doubly linked; the
// driver object owns the elements, links them and numbers them.
//
// Each element keeps one data object per request number (created on demand
// through CreateData) and a default data object for the number -1.
//
// Thread safety: GetData and PointerVectorResize may be called from any
// thread (the vector is guarded); the links and the chain index are written
// only while the driver builds the chain, before any request exists.
#pragma once

#include "driver/ProcHead.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zk {

class CDriver;
class CProcHead;
class LogMsgWriter;

class CFuncObj {
public:
    // The per-request data of an element; each element derives its own.
    class CFuncObjData {
    public:
        CFuncObjData() = default;
        virtual ~CFuncObjData();
        CFuncObjData(const CFuncObjData&) = delete;
        CFuncObjData& operator=(const CFuncObjData&) = delete;
    };

    static constexpr uint16_t kNoChainIndex = 0xFFFF;

    CFuncObj(CDriver* driver, const std::string& name);
    virtual ~CFuncObj();
    CFuncObj(const CFuncObj&) = delete;
    CFuncObj& operator=(const CFuncObj&) = delete;

    // Prepares the request: the previous element's Prepare (0 without one),
    // so requests are prepared from the tail backwards to the device.
    virtual int32_t Prepare(CProcHead* request) { return prev_ ? prev_->Prepare(request) : 0; }
    // Runs the element's step, then the next element's Execute.
    virtual int32_t Execute(CProcHead* request) = 0;
    // A request whose request control is in "Trial" mode; Execute by default.
    virtual int32_t ExecuteTrial(CProcHead* request);
    // The next element's SetupRequestBuffer (0 at the tail).
    virtual int32_t SetupRequestBuffer(CProcHead* request);
    // Called once when the driver object closes, before elements are deleted.
    virtual void Close() {}
    // Called after a setting was loaded and once at the end of opening.
    virtual void OnSettingsLoaded() {}
    virtual CFuncObjData* CreateData() = 0;
    // While the device element answers false the worker takes no requests.
    virtual bool IsReadyForRequests() { return true; }
    // Lets the element build its lists below the given list of the base
    // setting ("Camera").
    virtual void InitExternalListAccess(uint32_t list);

    // The data object of a request number: -1 the default data object (made
    // on first use), any other negative number null; a number beyond the
    // vector first appends data objects up to it.
    CFuncObjData* GetData(int32_t requestNumber);
    // GetData for the request's number, kept by the request after the
    // first lookup (see CProcHead::KeepStepData), so the chain's steps take
    // no lock for it per image.
    CFuncObjData* GetRequestData(CProcHead* request) {
        if (void* kept = request->GetKeptStepData(chainIndex_, this))
            return static_cast<CFuncObjData*>(kept);
        return LookUpRequestData(request);
    }
    size_t GetDataCount() const;

    CFuncObj* GetNext() const { return next_; }
    CFuncObj* GetPrev() const { return prev_; }
    // Only the chain assembly of the driver object sets the links and the
    // chain index.
    void SetNext(CFuncObj* next) { next_ = next; }
    void SetPrev(CFuncObj* prev) { prev_ = prev; }
    uint16_t GetChainIndex() const { return chainIndex_; }
    void SetChainIndex(uint16_t index) { chainIndex_ = index; }

    // Narrows the request's acceptable input formats to those in
    // `supported`, keeping their order; `previous` receives the list as it
    // was. A step calls it while it prepares a request it will process.
    static void SetFormatList(CProcHead* request, const std::set<int32_t>& supported,
                              std::vector<int32_t>& previous);
    // Whether the request's acceptable input formats hold the format (false
    // for an empty list).
    static bool IsFormatInList(CProcHead* request, int32_t format);
    // The buffer pixel format of a value of the destination "PixelFormat"
    // property. Throws EInternalError (-2124) for a value outside its table.
    static int32_t ToBufferFormat(int32_t value);

    const std::string& GetName() const { return name_; }
    CDriver* GetDriver() const { return driver_; }
    // The owning driver's log writer (method guards log through it).
    LogMsgWriter* GetLogWriter() const;

private:
    friend void PointerVectorResize(CFuncObj& element, size_t count);
    // GetRequestData for a request that keeps nothing for the element yet.
    CFuncObjData* LookUpRequestData(CProcHead* request);

    CFuncObj* next_ = nullptr;
    CFuncObj* prev_ = nullptr;
    CDriver* driver_;
    mutable std::mutex dataLock_;
    std::vector<std::unique_ptr<CFuncObjData>> data_;
    std::unique_ptr<CFuncObjData> defaultData_;
    std::string name_;
    uint16_t chainIndex_ = kNoChainIndex;
};

// Makes the element's data vector exactly `count` long: missing data objects
// are made with CreateData and appended, surplus ones deleted from the end,
// the highest request number first.
void PointerVectorResize(CFuncObj& element, size_t count);

} // namespace zk
