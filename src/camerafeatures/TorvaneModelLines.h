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
    // The S line's records hold the line's LineSelector value; the trigger
    // source is written as the name the device gives that value.
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;
    // The name of the record's line on the device ("Line1"); the record's
    // own text when the device has no entry of that value.
    std::string LineNameOf(const CTriggerSourceRecord& record) const;
    // The classic trigger condition the line starts from: 4 (OnFallingEdge)
    // on a camera whose trigger activations start with "RisingEdge", else 2
    // (OnLowLevel). "FrameStart"'s activation starts at its device form.
    int32_t GetTriggerActivationDefault() const { return triggerActivationDefault_; }

    static int32_t DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) noexcept;

protected:
    // "FrameRate_Hz" is offered only while the camera runs free over its
    // whole, unbinned sensor: a change of "PartialScanMode", "BinningMode" or
    // "TriggerMode" hides or shows it.
    int32_t CamPropHandlerCustom(uint32_t changed) override;

private:
    // "PixelClock_KHz" from "AcquisitionPixelClock": the current clock as its
    // one entry, tied to the node so that a new clock on the device shows.
    void CreatePixelClockProperty(uint32_t camera);
    void ApplyTriggerActivationDefault(uint32_t camera);

    int32_t triggerActivationDefault_ = 2;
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
