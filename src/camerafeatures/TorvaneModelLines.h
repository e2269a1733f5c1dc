// The maker's two camera lines in the "DeviceSpecific" layout: what each
// adds to the Standard layer's "Camera" list (offset, pixel clock, trigger
// entries, frame rate) and its digital inputs and outputs.
//
// The S line has a fixed 12-pin connector (inputs Line1 and Line3, output
// Line2); the X line publishes the lines its device reports. Both hand
// output changes to the Standard layer through their "...DigitalOutputsChangedStub@i"
// methods.
#pragma once

#include "camerafeatures/TorvaneStandardFunc.h"
#include "genapi/GenApi.h"

namespace zk {

class CTorvaneSFunc : public CTorvaneStandardFunc {
public:
    explicit CTorvaneSFunc(CDriver* driver);
    ~CTorvaneSFunc() override;

    void CreateBaseCustom() override;
    double GetOffsetMinimum_pc() const override { return -100.0; }
    void CreateIOSubSystem() override;
    // The S line's trigger source takes the line's value.
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;

    static int32_t DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) noexcept;
};

class CTorvaneXFunc : public CTorvaneStandardFunc {
public:
    explicit CTorvaneXFunc(CDriver* driver);
    ~CTorvaneXFunc() override;

    void CreateBaseCustom() override;
    bool UsesBlackLevelRangeForOffset() const override { return true; }
    void CreateIOSubSystem() override;
    // The X line's trigger source takes the line's name.
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;

    static int32_t DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) noexcept;

protected:
    int32_t CamPropHandlerCustom(uint32_t changed) override;
};

} // namespace zk
