// gem_model.h: the console's GEM interface and what its window shows,
// without a window.
//
// `--gem ENDPOINT` serves GEM over HSMS-SS from the console's own control:
// one control, one link, the operator at the console and the factory's host
// share the handler. The model holds the hosted GEM (gem/hosted/hosted_gem.h:
// the equipment model, its server, the host thread's rule) and keeps what
// the GEM window shows: the communication and control states, the host's
// terminal texts with the operator's acknowledge, the last messages, the
// spool. It takes the operator's switch (offline, online local, online
// remote), the acknowledge (MessageRecognition), a text to the host (S10F1)
// and the page browser's sets (OperatorEquipmentConstantChange).
//
// Threads: the model lives on the GUI thread, the control's apartment, and
// runs the equipment model's work there. The HSMS thread's wakes, terminal
// texts, trace lines and messages reach it through queued calls
// (QMetaObject::invokeMethod with Qt::QueuedConnection); what they carry is
// kept behind a short lock until then.
#pragma once

#include "gem/hosted/hosted_gem.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Orxlib_tlb {
class TOrx;
}

namespace orxconsole {

// The messages and lines the window lists, at most this many.
inline constexpr std::size_t kGemLastMessages = 200;

struct TerminalText {
    int tid = 0;
    QString text;
    QDateTime at;
    bool acknowledged = false;
};

// The operator's switch, as the window's three buttons name it.
enum class GemSwitch : int { Offline = 0, OnlineLocal = 1, OnlineRemote = 2 };

class GemModel : public QObject, private gem::hsms::Log {
    Q_OBJECT

  public:
    // `server`: the endpoint and HSMS settings (port 0 picks a free one);
    // `config`: the model's settings; `store`: the state kept across
    // restarts (--state, outlives the model), nullptr: in memory.
    GemModel(Orxlib_tlb::TOrx& orx, const gem::hsms::ServerOptions& server,
             const gem::Config& config = {}, const gem::Clock* clock = nullptr,
             gem::state::Store* store = nullptr);
    ~GemModel() override;

    // After the control's link has been started: reads the handler and
    // serves. 0 serving, 1 not (*why says why).
    [[nodiscard]] int Start(QString* why);
    [[nodiscard]] bool Serving() const { return gem_.Serving(); }
    // "passive tcp:127.0.0.1:5000, device 0" with the port listened on.
    [[nodiscard]] QString Endpoint() const;
    [[nodiscard]] std::uint16_t Port() const { return gem_.Port(); }
    [[nodiscard]] bool HostSelected() const;

    [[nodiscard]] gem::CommState Comm() const;
    [[nodiscard]] gem::ControlState Control() const;
    [[nodiscard]] QString CommText() const;
    [[nodiscard]] QString ControlText() const;
    // The switch position the control state stands for (attempt online and
    // host offline: online, as the operator set it).
    [[nodiscard]] GemSwitch SwitchPosition() const;
    // Whether it spools and what the spool holds: "spooling inactive, 0
    // spooled (0 in all)" (SpoolCountActual, SpoolCountTotal). The spool is
    // kept with the rest of the state (the store given).
    [[nodiscard]] QString SpoolText() const;
    [[nodiscard]] gem::Equipment::SpoolState Spool() const { return gem_.Model().Spool(); }

    // The operator's switch. Returns what the model said (Ok, NotAllowed).
    gem::SwitchResult Switch(GemSwitch position);
    // The host's terminal texts, oldest first.
    [[nodiscard]] const std::vector<TerminalText>& Terminal() const { return terminal_; }
    [[nodiscard]] int Unacknowledged() const;
    // The operator recognised the host's texts (MessageRecognition).
    // False when there was nothing to acknowledge.
    bool Acknowledge();
    // A text to the host (S10F1); false when the host cannot be told.
    bool SendToHost(const QString& text);
    // The page browser set page.index (accepted): OperatorEquipmentConstantChange.
    void OperatorConstantChanged(qint16 page, int index);

    // The last messages and GEM lines ("12:00:01.250 host -> S1F13 W"),
    // oldest first.
    [[nodiscard]] const std::deque<QString>& LastMessages() const { return last_; }

  signals:
    // Something the window shows changed.
    void Changed();

  private:
    // gem::hsms::Log: HSMS thread (and the model's lock, either thread).
    void Note(const std::string& text) override;
    void Warn(const std::string& text) override;
    void Data(bool fromHost, const gem::hsms::Header& header, std::span<const std::uint8_t> text,
              const std::string& note) override;

    // Any thread: keeps a line for the GUI thread.
    void Keep(QString line);
    // GUI thread: takes what the other threads kept.
    void Take();
    void TerminalFromHost(int tid, std::string_view text);

    gem::hosted::Setup MakeSetup(const gem::hsms::ServerOptions& server, const gem::Config& config,
                                 const gem::Clock* clock, gem::state::Store* store);
    gem::hosted::Loop MakeLoop();

    Orxlib_tlb::TOrx& orx_;
    QTimer timer_;
    mutable std::mutex lock_;
    std::vector<QString> incoming_;       // behind lock_
    std::vector<TerminalText> arriving_;  // behind lock_
    bool takePosted_ = false;             // behind lock_
    std::deque<QString> last_;
    std::vector<TerminalText> terminal_;
    gem::hsms::ServerOptions options_;
    // Last: destroyed first, so the HSMS thread has ended before the rest.
    gem::hosted::HostedGem gem_;
};

}  // namespace orxconsole
