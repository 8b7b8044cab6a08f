// orx_wrapper.h: TOrx, the Qt console's adapter of the one host of the
// control (host/control_host.h).
//
// A widget at the control's place on the form holding the host, which
// creates the control by class id (headless: the control makes its own
// hidden window), and joins the thread's message queue to Qt's event loop:
//   - a notifier on the queue's descriptor pumps the queued window messages
//     (the control's notifications become events there);
//   - the idle hook of a member's reply wait processes Qt's own events (with
//     the notifier held off: the wait takes its reply from the queue), so
//     the console stays responsive during the wait.
// Members are called by their names in the interface table; every event
// comes as one signal with its dispatch id and its arguments in declaration
// order. Everything runs on the GUI thread.
#pragma once

#include "host/control_host.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace Orxlib_tlb {

using orxhost::BstrRef;
using orxhost::I2;
using orxhost::I2Ref;
using orxhost::I4;
using orxhost::I4Ref;

inline constexpr CLSID CLSID_Orx = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");

// A member's outcome: the call's HRESULT and, when it succeeded, its result
// (0 for a member without one).
struct OrxResult {
    HRESULT hr = E_FAIL;
    std::int32_t value = 0;
    [[nodiscard]] bool ok() const { return SUCCEEDED(hr); }
};

// An owned BSTR for the members' string arguments.
class OrxBstr {
  public:
    OrxBstr() = default;
    explicit OrxBstr(const char16_t* text) : bstr_(SysAllocString(text)) {}
    ~OrxBstr() { SysFreeString(bstr_); }
    OrxBstr(const OrxBstr&) = delete;
    OrxBstr& operator=(const OrxBstr&) = delete;

    [[nodiscard]] BSTR* Ref() { return &bstr_; }
    [[nodiscard]] BSTR Get() const { return bstr_; }

  private:
    BSTR bstr_ = nullptr;
};

class TOrx : public QWidget {
    Q_OBJECT

  public:
    // Creates the control by its class id and connects its events; check
    // Created() / CreateResult().
    explicit TOrx(QWidget* parent = nullptr);
    ~TOrx() override;

    [[nodiscard]] bool Created() const { return host_.Created(); }
    [[nodiscard]] HRESULT CreateResult() const { return host_.CreateResult(); }
    // Member calls in progress on this control (nested calls counted).
    [[nodiscard]] int CallDepth() const { return host_.CallDepth(); }
    [[nodiscard]] orxhost::ControlHost& Host() { return host_; }

    // A member by its name in the interface table, its arguments in
    // declaration order (a property's name reads it).
    OrxResult Call(std::string_view member, std::initializer_list<VARIANTARG> args = {});
    OrxResult Call(std::string_view member, std::span<const VARIANTARG> args);
    // The same with the argument at `index` given as a one-dimensional
    // SAFEARRAY copy of `values` (the array form of a short or long by
    // reference): the control fills it as far as it reaches, and what it
    // wrote is copied back.
    OrxResult CallWithArray(std::string_view member, std::span<VARIANTARG> args, std::size_t index,
                            std::span<short> values);
    OrxResult CallWithArray(std::string_view member, std::span<VARIANTARG> args, std::size_t index,
                            std::span<std::int32_t> values);
    // The control's window (its Handle property), 0 when it has none.
    [[nodiscard]] std::int32_t Handle();

  signals:
    // One event of the control: its dispatch id (kEventTable) and its
    // arguments in declaration order.
    void OrxEvent(int id, const QList<qint32>& values);

  private:
    void Deliver(const orxhost::Event& event);

    orxhost::ControlHost host_;
};

// Makes this thread's idle hook (a member's reply wait, orxhost::PumpUntil)
// process Qt's events; it stays so. Every TOrx does this; a program that
// pumps without one (a test) may too.
void ProcessQtEventsWhenIdle();

// The text of a member's or creation's result code (orxhost::HresultText).
QString HresultText(HRESULT hr);

}  // namespace Orxlib_tlb
