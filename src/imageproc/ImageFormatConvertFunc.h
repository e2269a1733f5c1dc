// The two pixel-format conversion steps of every processing chain.
//
// "FormatConvertInternal" stands right behind the device (or the decoupler)
// and unpacks the packed 12-bit mono and 10-bit BGR formats, and only those,
// when no step downstream accepts the packed data. "FormatConvert" is the
// last step before the buffer step: it publishes "PixelFormat" in the
// setting's "ImageDestination" list, the format the application receives,
// tells the steps upstream which destination is wanted and which input
// formats it can convert from, and converts when the arriving format
// differs from the wanted one.
//
// Both run the request's own CFltFormatConvert; the two work layouts for
// conversions in two passes belong to the step and are shared by the filters
// of all requests, which Execute runs one after the other.
//
// Thread safety: Prepare runs on the thread that queues the request, Execute
// on the thread that runs the chain; the per-request data keeps requests
// apart. Cleanup runs after acquisition has stopped.
#pragma once

#include "filters/FltFormatConvert.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class CImageFormatConvertFunc : public CImageProcFunc {
public:
    // Per request: the filter, lent the step's work layouts.
    class CData : public CFuncObjData {
    public:
        explicit CData(CImageFormatConvertFunc& step);
        ~CData() override;
        CFltFormatConvert filter;
        // The wanted format its Prepare read, while the setting is unchanged.
        KeptSettings kept;
    };

    ~CImageFormatConvertFunc() override;

    int32_t Execute(CProcHead* request) override;
    // Installs the converted format's buffer on the request's current layout
    // when the filter converts, so the layout request shows what arrives.
    int32_t SetupRequestBuffer(CProcHead* request) override;
    void Close() override;
    CFuncObjData* CreateData() override;

    // Releases the buffers of the work layouts.
    void Cleanup();
    // The request's filter.
    CFltFormatConvert& Filter(CProcHead* request);
    const std::vector<CImageLayout2D*>& GetWorkLayouts() const { return workLayouts_; }

protected:
    CImageFormatConvertFunc(CDriver* driver, const std::string& name, TSettingList where);

private:
    std::vector<std::unique_ptr<CImageLayout2D>> ownedLayouts_;
    std::vector<CImageLayout2D*> workLayouts_;
};

// "FormatConvertInternal": no properties.
class CImageFormatConvertFuncInternal : public CImageFormatConvertFunc {
public:
    explicit CImageFormatConvertFuncInternal(CDriver* driver);
    int32_t Prepare(CProcHead* request) override;
};

// "FormatConvert": "PixelFormat" at position 0 of "ImageDestination".
class CImageFormatConvertFuncWithProperties : public CImageFormatConvertFunc {
public:
    static constexpr uint16_t kPixelFormat = 0;

    explicit CImageFormatConvertFuncWithProperties(CDriver* driver);
    int32_t Prepare(CProcHead* request) override;

    // The entries of "PixelFormat" (text and value) in the order they are
    // added.
    static const std::vector<std::pair<std::string, int32_t>>& PixelFormatTranslations();
};

} // namespace zk
