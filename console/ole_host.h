// ole_host.h: OleControlHost, the console's generic host of a control.
//
// A widget that creates a control by class id through the class registry,
// activates it in place (the control then makes its window on this thread),
// sinks its events through the control's connection point and hands every
// event to the derived wrapper. It also joins the thread's message queue to
// Qt's event loop:
//   - a notifier on the queue's descriptor dispatches the queued window
//     messages (the control's notifications become events there);
//   - an idle hook lets a member call that waits for the handler process Qt's
//     own events, so the console stays responsive during the wait.
// Everything runs on the GUI thread.
#pragma once

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <QWidget>

#include <span>

namespace orxconsole {

class EventSink;

class OleControlHost : public QWidget {
    Q_OBJECT

  public:
    explicit OleControlHost(QWidget* parent = nullptr);
    ~OleControlHost() override;

    OleControlHost(const OleControlHost&) = delete;
    OleControlHost& operator=(const OleControlHost&) = delete;

    // Whether the control exists, and the result of creating it.
    [[nodiscard]] bool Created() const { return dispatch_ != nullptr; }
    [[nodiscard]] HRESULT CreateResult() const { return createResult_; }
    // Member calls in progress on this control (nested calls counted).
    [[nodiscard]] int CallDepth() const { return callDepth_; }

    // Invokes a member of the control's default interface. `args` in
    // declaration order (they are passed reversed, as IDispatch expects);
    // `result` may be null. OLE_E_NOTRUNNING when the control was not created.
    [[nodiscard]] HRESULT InvokeMember(DISPID member, WORD flags, std::span<VARIANTARG> args,
                                       VARIANT* result);
    // Sets a property through DISPATCH_PROPERTYPUT.
    [[nodiscard]] HRESULT PutProperty(DISPID member, VARIANTARG value);

    // Dispatches the window messages queued for this thread (at most a batch;
    // the queue notifier calls again while more wait). Returns how many.
    static int PumpMessages();

  protected:
    // Creates the control, activates it and connects the event sink; call
    // once from the derived constructor (events may arrive during the call).
    HRESULT CreateControl(REFCLSID clsid, REFIID eventsIid);
    // One event of the control: its dispatch id and arguments (reversed).
    // Returns S_OK or a dispatch error for a malformed event.
    virtual HRESULT OnEvent(DISPID event, const DISPPARAMS& params) = 0;

  private:
    friend class EventSink;
    HRESULT DeliverEvent(DISPID event, const DISPPARAMS* params);
    void Destroy();

    IDispatch* dispatch_ = nullptr;            // the control's default interface
    IUnknown* object_ = nullptr;               // the control object, one reference
    IConnectionPoint* point_ = nullptr;        // the events' connection point
    DWORD cookie_ = 0;                         // the sink's connection
    EventSink* sink_ = nullptr;                // our sink, one reference
    HRESULT createResult_ = OLE_E_NOTRUNNING;  // until CreateControl ran
    int callDepth_ = 0;
};

}  // namespace orxconsole
