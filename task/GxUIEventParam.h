// The UI event record that a widget posts to a folder, and the listener that a folder hands
// each record to, one operation per routed event code.
#pragma once

#include <cstdint>

// Declared only: the record and the listener hold and pass the sender by pointer, so the full type
// is not needed here.
class GxTaskUIBase;

// The default constructor leaves every field zero or null. The three-argument one sets only the
// sender, code and parameter, so m_Reserved and all twelve floats stay zero until the poster fills
// them.
struct GxUIEventParam
{
    // The record never deletes it. The listener receives this same widget again as its first
    // argument.
    GxTaskUIBase* m_Sender = nullptr;
    int32_t m_EventType = 0;  // 1..24
    int32_t m_Param = 0;
    uint32_t m_Reserved = 0;
    // Stored back to back, four floats per vector: [0..3], [4..7] and [8..11].
    float m_Values[12] = {};  // three four-float vectors

    GxUIEventParam() = default;
    GxUIEventParam(GxTaskUIBase* sender, int32_t eventType, int32_t param)
        : m_Sender(sender), m_EventType(eventType), m_Param(param)
    {
    }
};

// Each operation gets (sender widget, record) and answers 1 when it handled the event.
class GxUIListenerBase
{
public:
    // Virtual, so a listener deleted through a base pointer runs the derived destructor.
    virtual ~GxUIListenerBase() = default;
    // Each operation defaults to Unhandled, so a folder's listener overrides only the codes it
    // handles and answers 0 for the rest.
    virtual int OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventRightDown(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode3(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventLeftUp(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode5(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode6(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventMouseOver(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventMouseOut(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode9(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode10(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode12(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode13(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventKeyDown(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode16(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventSelectChange(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventValueChange(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode20(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode22(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode23(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }
    virtual int OnUIEventCode24(GxTaskUIBase* sender, GxUIEventParam* param) { return Unhandled(sender, param); }

private:
    // The shared default: it ignores both arguments and answers 0, the value for an event that was
    // not handled.
    static int Unhandled(GxTaskUIBase*, GxUIEventParam*) { return 0; }
};
