// gem_window.cpp: the GEM window's widgets over its model.
#include "console/gem_window.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace orxconsole {

GemWindow::GemWindow(GemModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setWindowTitle(QStringLiteral("OrxConsole - GEM"));
    resize(640, 560);

    auto* states = new QGroupBox(QStringLiteral("State"));
    auto* form = new QFormLayout(states);
    endpoint_ = new QLabel;
    comm_ = new QLabel;
    control_ = new QLabel;
    spool_ = new QLabel;
    comm_->setObjectName(QStringLiteral("comm"));
    control_->setObjectName(QStringLiteral("control"));
    form->addRow(QStringLiteral("HSMS:"), endpoint_);
    form->addRow(QStringLiteral("Communication:"), comm_);
    form->addRow(QStringLiteral("Control:"), control_);
    form->addRow(QStringLiteral("Spool:"), spool_);

    auto* operatorBox = new QGroupBox(QStringLiteral("Operator's switch"));
    auto* switchRow = new QHBoxLayout(operatorBox);
    auto* group = new QButtonGroup(this);
    const char* names[] = {"OFFLINE", "ONLINE LOCAL", "ONLINE REMOTE"};
    for (int i = 0; i < 3; ++i) {
        switches_[i] = new QPushButton(QString::fromLatin1(names[i]));
        switches_[i]->setCheckable(true);
        group->addButton(switches_[i], i);
        switchRow->addWidget(switches_[i]);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        const gem::SwitchResult r = model_.Switch(static_cast<GemSwitch>(id));
        result_->setText(r == gem::SwitchResult::Ok
                             ? QStringLiteral("control state %1").arg(model_.ControlText())
                             : QStringLiteral("not in this state (%1)").arg(model_.ControlText()));
        Update();
    });

    auto* terminalBox = new QGroupBox(QStringLiteral("Terminal"));
    auto* terminalLayout = new QVBoxLayout(terminalBox);
    terminal_ = new QListWidget;
    acknowledge_ = new QPushButton(QStringLiteral("Acknowledge"));
    auto* sendRow = new QHBoxLayout;
    text_ = new QLineEdit;
    text_->setPlaceholderText(QStringLiteral("a text to the host (S10F1)"));
    send_ = new QPushButton(QStringLiteral("Send"));
    sendRow->addWidget(text_, 1);
    sendRow->addWidget(send_);
    auto* ackRow = new QHBoxLayout;
    ackRow->addStretch(1);
    ackRow->addWidget(acknowledge_);
    terminalLayout->addWidget(terminal_);
    terminalLayout->addLayout(ackRow);
    terminalLayout->addLayout(sendRow);
    connect(acknowledge_, &QPushButton::clicked, this, [this] {
        result_->setText(model_.Acknowledge() ? QStringLiteral("recognised (MessageRecognition)")
                                              : QStringLiteral("nothing to acknowledge"));
        Update();
    });
    const auto send = [this] {
        if (text_->text().isEmpty()) return;
        const bool sent = model_.SendToHost(text_->text());
        result_->setText(sent ? QStringLiteral("sent to the host (S10F1)")
                              : QStringLiteral("not sent: the host is not communicating"));
        if (sent) text_->clear();
    };
    connect(send_, &QPushButton::clicked, this, send);
    connect(text_, &QLineEdit::returnPressed, this, send);

    auto* lastBox = new QGroupBox(QStringLiteral("Last messages"));
    auto* lastLayout = new QVBoxLayout(lastBox);
    last_ = new QListWidget;
    last_->setFont(QFont(QStringLiteral("monospace")));
    lastLayout->addWidget(last_);

    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("result"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(states);
    layout->addWidget(operatorBox);
    layout->addWidget(terminalBox, 1);
    layout->addWidget(lastBox, 2);
    layout->addWidget(result_);

    connect(&model_, &GemModel::Changed, this, &GemWindow::Update);
    Update();
}

QPushButton* GemWindow::SwitchButton(GemSwitch position) const {
    return switches_[static_cast<int>(position)];
}

QString GemWindow::StateLine() const {
    return QStringLiteral("%1, %2, %3").arg(comm_->text(), control_->text(), spool_->text());
}

void GemWindow::Update() {
    endpoint_->setText(model_.Endpoint() + (model_.HostSelected()
                                                ? QStringLiteral(", host selected")
                                                : QStringLiteral(", no host selected")));
    comm_->setText(model_.CommText());
    control_->setText(model_.ControlText());
    spool_->setText(model_.SpoolText());
    switches_[static_cast<int>(model_.SwitchPosition())]->setChecked(true);

    const auto& texts = model_.Terminal();
    terminal_->clear();
    for (const TerminalText& t : texts) {
        terminal_->addItem(
            QStringLiteral("%1  [%2] %3%4")
                .arg(t.at.toString(QStringLiteral("HH:mm:ss")))
                .arg(t.tid)
                .arg(t.text, t.acknowledged ? QString() : QStringLiteral("  (new)")));
    }
    terminal_->scrollToBottom();
    acknowledge_->setEnabled(model_.Unacknowledged() > 0);

    last_->clear();
    for (const QString& l : model_.LastMessages()) last_->addItem(l);
    last_->scrollToBottom();
}

}  // namespace orxconsole
