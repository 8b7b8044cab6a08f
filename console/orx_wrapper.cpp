// orx_wrapper.cpp: the Qt adapter of the control's host: its queue notifier,
// its idle hook, calls by name and the one event signal.
#include "console/orx_wrapper.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstring>
#include <limits>
#include <vector>

namespace Orxlib_tlb {
namespace {

// ---------------------------------------------------------------------------
// The queue notifier and the idle hook (GUI thread only), shared by every
// control of the thread.
// ---------------------------------------------------------------------------
struct QueuePump {
    QSocketNotifier* notifier = nullptr;
    int users = 0;
};
QueuePump gPump;

// Runs each round of a member's reply wait. The queue notifier is held off
// here: the waiting loop takes its reply from the queue and dispatches the
// other messages itself.
void ProcessQtEvents() {
    const bool enabled = gPump.notifier != nullptr && gPump.notifier->isEnabled();
    if (enabled) gPump.notifier->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (enabled && gPump.notifier != nullptr) gPump.notifier->setEnabled(true);
}

void AcquirePump() {
    if (gPump.users++ > 0) return;
    gPump.notifier = new QSocketNotifier(orxhost::QueueFd(), QSocketNotifier::Read);
    QObject::connect(gPump.notifier, &QSocketNotifier::activated,
                     [] { static_cast<void>(orxhost::Pump()); });
    ProcessQtEventsWhenIdle();
}

void ReleasePump() {
    if (--gPump.users > 0) return;
    delete gPump.notifier;
    gPump.notifier = nullptr;
}

template <class T>
constexpr VARTYPE kVarType = sizeof(T) == 2 ? VT_I2 : VT_I4;

// A one-dimensional SAFEARRAY holding a copy of the caller's values for one
// call; CopyBack puts what the control wrote into them.
template <class T>
class ArrayCopy {
  public:
    explicit ArrayCopy(std::span<T> values) : values_(values) {
        // A larger size would be cut by the cast to ULONG below (2^32 + 1 elements would become 1)
        // while the copy still used the full byte size. Leaving psa_ null makes Made() false
        // instead.
        if (values.size() > std::numeric_limits<ULONG>::max()) return;
        psa_ = SafeArrayCreateVector(kVarType<T>, 0, static_cast<ULONG>(values.size()));
        // An empty span still gets an array, of zero elements, so Made() can be true for it; only
        // the copy is skipped.
        if (psa_ != nullptr && !values.empty())
            std::memcpy(psa_->pvData, values.data(), values.size_bytes());
    }
    ~ArrayCopy() { static_cast<void>(SafeArrayDestroy(psa_)); }
    // The object owns the SAFEARRAY; a copy would make two destructors destroy the same one.
    ArrayCopy(const ArrayCopy&) = delete;
    ArrayCopy& operator=(const ArrayCopy&) = delete;

    [[nodiscard]] SAFEARRAY* Get() const { return psa_; }
    // Requires Made(). Writes the whole span, so elements the control left alone come back with
    // the values the constructor copied in.
    void CopyBack() {
        if (!values_.empty()) std::memcpy(values_.data(), psa_->pvData, values_.size_bytes());
    }

  private:
    std::span<T> values_;
    SAFEARRAY* psa_ = nullptr;
};

template <class T>
OrxResult WithArray(TOrx& orx, std::string_view member, std::span<VARIANTARG> args,
                    std::size_t index, std::span<T> values) {
    ArrayCopy<T> array(values);
    if (array.Get() == nullptr || index >= args.size()) return {E_OUTOFMEMORY, 0};
    std::vector<VARIANTARG> list(args.begin(), args.end());
    list[index] = orxhost::Array(array.Get());
    const OrxResult result = orx.Call(member, std::span<const VARIANTARG>(list));
    if (result.ok()) array.CopyBack();
    return result;
}

}  // namespace

TOrx::TOrx(QWidget* parent) : QWidget(parent) {
    AcquirePump();
    host_.OnEvent([this](const orxhost::Event& event) { Deliver(event); });
    static_cast<void>(host_.Create(CLSID_Orx));
}

TOrx::~TOrx() {
    host_.Destroy();
    ReleasePump();
}

OrxResult TOrx::Call(std::string_view member, std::initializer_list<VARIANTARG> args) {
    return Call(member, std::span<const VARIANTARG>(args.begin(), args.size()));
}

OrxResult TOrx::Call(std::string_view member, std::span<const VARIANTARG> args) {
    OrxResult out;
    out.hr = host_.Call(member, args, &out.value);
    return out;
}

OrxResult TOrx::CallWithArray(std::string_view member, std::span<VARIANTARG> args,
                              std::size_t index, std::span<short> values) {
    return WithArray(*this, member, args, index, values);
}

OrxResult TOrx::CallWithArray(std::string_view member, std::span<VARIANTARG> args,
                              std::size_t index, std::span<std::int32_t> values) {
    return WithArray(*this, member, args, index, values);
}

std::int32_t TOrx::Handle() {
    const OrxResult handle = Call("Handle");
    return handle.ok() ? handle.value : 0;
}

void TOrx::Deliver(const orxhost::Event& event) {
    QList<qint32> values;
    values.reserve(static_cast<qsizetype>(event.values.size()));
    for (const std::int32_t v : event.values) values.push_back(v);
    emit OrxEvent(static_cast<int>(event.id), values);
}

void ProcessQtEventsWhenIdle() {
    orxhost::SetIdleHook(&ProcessQtEvents);
}

QString HresultText(HRESULT hr) {
    return QString::fromStdString(orxhost::HresultText(hr));
}

}  // namespace Orxlib_tlb
