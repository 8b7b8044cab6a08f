// gem_model.cpp: the console's GEM interface on the GUI thread.
#include "console/gem_model.h"

#include "console/orx_wrapper.h"

#include <cstdio>

namespace orxconsole {
namespace {

QString Stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

GemModel::GemModel(Orxlib_tlb::TOrx& orx, const gem::hsms::ServerOptions& server,
                   const gem::Config& config, const gem::Clock* clock, gem::state::Store* store)
    : orx_(orx),
      options_(server),
      gem_(orx.Host(), MakeSetup(server, config, clock, store), MakeLoop()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { gem_.RunWork(); });
    // The control's events, on the GUI thread as the control fires them.
    connect(&orx_, &Orxlib_tlb::TOrx::OrxEvent, this, [this](int id, const QList<qint32>& values) {
        const std::vector<std::int32_t> v(values.begin(), values.end());
        gem_.Model().OnControlEvent(id, v);
    });
}

GemModel::~GemModel() {
    gem_.Stop();
}

gem::hosted::Setup GemModel::MakeSetup(const gem::hsms::ServerOptions& server,
                                       const gem::Config& config, const gem::Clock* clock,
                                       gem::state::Store* store) {
    gem::hosted::Setup setup;
    setup.server = server;
    setup.config = config;
    setup.clock = clock;
    setup.store = store;
    setup.log = this;
    // HSMS thread, outside the model's lock.
    setup.hooks.terminal = [this](int tid, std::string_view text) { TerminalFromHost(tid, text); };
    // Either thread, under the model's lock: only kept.
    setup.hooks.trace = [this](std::string_view line) {
        Keep(QStringLiteral("gem: ") + Latin1(line));
    };
    return setup;
}

gem::hosted::Loop GemModel::MakeLoop() {
    gem::hosted::Loop loop;
    // Any thread: the model's work runs on the GUI thread.
    loop.post = [this] {
        QMetaObject::invokeMethod(
            this, [this] { gem_.RunWork(); }, Qt::QueuedConnection);
    };
    // GUI thread.
    loop.arm = [this](std::int64_t ms) {
        if (ms < 0)
            timer_.stop();
        else
            timer_.start(static_cast<int>(std::min<std::int64_t>(ms, 24 * 3600 * 1000)));
    };
    return loop;
}

int GemModel::Start(QString* why) {
    std::string text;
    if (gem_.Start(&text) != 0) {
        if (why != nullptr) *why = QString::fromStdString(text);
        return 1;
    }
    emit Changed();
    return 0;
}

QString GemModel::Endpoint() const {
    const bool active = options_.settings.mode == gem::hsms::Mode::Active;
    const bool v6 = options_.host.find(':') != std::string::npos;
    return QStringLiteral("%1 tcp:%2%3%4:%5, device %6")
        .arg(active ? QStringLiteral("active") : QStringLiteral("passive"),
             v6 ? QStringLiteral("[") : QString(), QString::fromStdString(options_.host),
             v6 ? QStringLiteral("]") : QString())
        .arg(gem_.Port())
        .arg(options_.settings.deviceId);
}

bool GemModel::HostSelected() const {
    return gem_.Hsms().IsSelected();
}

gem::CommState GemModel::Comm() const {
    return gem_.Model().Comm();
}

gem::ControlState GemModel::Control() const {
    return gem_.Model().Control();
}

QString GemModel::CommText() const {
    return QString::fromLatin1(gem::CommStateName(Comm()));
}

QString GemModel::ControlText() const {
    return QString::fromLatin1(gem::ControlStateName(Control()));
}

GemSwitch GemModel::SwitchPosition() const {
    switch (Control()) {
        case gem::ControlState::EquipmentOffline:
            return GemSwitch::Offline;
        case gem::ControlState::OnlineLocal:
            return GemSwitch::OnlineLocal;
        case gem::ControlState::OnlineRemote:
        case gem::ControlState::AttemptOnline:
        case gem::ControlState::HostOffline:
            break;
    }
    return GemSwitch::OnlineRemote;
}

QString GemModel::SpoolText() const {
    const gem::Equipment::SpoolState spool = gem_.Model().Spool();
    return QStringLiteral("spooling %1, %2 spooled (%3 in all)")
        .arg(spool.active    ? QStringLiteral("active")
             : spool.enabled ? QStringLiteral("inactive")
                             : QStringLiteral("disabled"))
        .arg(spool.count)
        .arg(spool.total);
}

// Offline: "offline". Online local or remote: the substate first (it
// stands for the next time online too), then online when offline.
gem::SwitchResult GemModel::Switch(GemSwitch position) {
    gem::Equipment& model = gem_.Model();
    gem::SwitchResult result = gem::SwitchResult::Ok;
    if (position == GemSwitch::Offline) {
        result = model.OperatorSwitch("offline");
    } else {
        result = model.OperatorSwitch(position == GemSwitch::OnlineLocal ? "local" : "remote");
        if (model.Control() == gem::ControlState::EquipmentOffline)
            result = model.OperatorSwitch("online");
    }
    Keep(QStringLiteral("operator: %1 -> %2")
             .arg(position == GemSwitch::Offline       ? QStringLiteral("OFFLINE")
                  : position == GemSwitch::OnlineLocal ? QStringLiteral("ONLINE LOCAL")
                                                       : QStringLiteral("ONLINE REMOTE"),
                  ControlText()));
    return result;
}

int GemModel::Unacknowledged() const {
    int n = 0;
    for (const TerminalText& t : terminal_) n += t.acknowledged ? 0 : 1;
    return n;
}

bool GemModel::Acknowledge() {
    Take();
    if (Unacknowledged() == 0) return false;
    for (TerminalText& t : terminal_) t.acknowledged = true;
    gem_.Model().OnMessageRecognized();
    Keep(QStringLiteral("operator: terminal text recognised"));
    return true;
}

bool GemModel::SendToHost(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const bool sent = gem_.Model().SendTerminal(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Keep(QStringLiteral("operator: terminal text %1")
             .arg(sent ? QStringLiteral("sent (S10F1)")
                       : QStringLiteral("not sent: the host is not communicating")));
    return sent;
}

void GemModel::OperatorConstantChanged(qint16 page, int index) {
    // Reads the control: never from inside a member's wait.
    gem_.Later([this, page, index] {
        gem_.Model().OnOperatorConstantChange(page, static_cast<std::int16_t>(index));
    });
}

void GemModel::Note(const std::string& text) {
    Keep(QStringLiteral("hsms: ") + QString::fromStdString(text));
}

void GemModel::Warn(const std::string& text) {
    std::fprintf(stderr, "OrxConsole: gem: %s\n", text.c_str());
    Keep(QStringLiteral("hsms: ") + QString::fromStdString(text));
}

void GemModel::Data(bool fromHost, const gem::hsms::Header& header,
                    std::span<const std::uint8_t> text, const std::string& note) {
    QString line = QStringLiteral("%1 S%2F%3%4  %5 bytes")
                       .arg(fromHost ? QStringLiteral("host -> equipment")
                                     : QStringLiteral("equipment -> host"))
                       .arg(header.Stream())
                       .arg(header.Function())
                       .arg(header.WBit() ? QStringLiteral(" W") : QString())
                       .arg(text.size());
    if (!note.empty()) line += QStringLiteral("  ") + QString::fromStdString(note);
    Keep(line);
}

void GemModel::TerminalFromHost(int tid, std::string_view text) {
    TerminalText t;
    t.tid = tid;
    t.text = Latin1(text);
    t.at = QDateTime::currentDateTime();
    {
        const std::lock_guard<std::mutex> hold(lock_);
        arriving_.push_back(std::move(t));
    }
    Keep(QStringLiteral("terminal %1 from the host").arg(tid));
}

void GemModel::Keep(QString line) {
    bool post = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        incoming_.push_back(Stamp() + QLatin1Char(' ') + line);
        post = !takePosted_;
        takePosted_ = true;
    }
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { Take(); }, Qt::QueuedConnection);
}

void GemModel::Take() {
    std::vector<QString> lines;
    std::vector<TerminalText> texts;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        lines.swap(incoming_);
        texts.swap(arriving_);
        takePosted_ = false;
    }
    if (lines.empty() && texts.empty()) return;
    for (QString& l : lines) {
        last_.push_back(std::move(l));
        if (last_.size() > kGemLastMessages) last_.pop_front();
    }
    for (TerminalText& t : texts) terminal_.push_back(std::move(t));
    if (terminal_.size() > kGemLastMessages)
        terminal_.erase(
            terminal_.begin(),
            terminal_.begin() + static_cast<std::ptrdiff_t>(terminal_.size() - kGemLastMessages));
    emit Changed();
}

}  // namespace orxconsole
