// gem_window.h: the GEM window (Ctrl+G): a view of the GemModel. The
// communication and control states with the endpoint, the operator's switch
// (OFFLINE / ONLINE LOCAL / ONLINE REMOTE), the host's terminal texts with
// the acknowledge, a text to the host, the spool and the last messages.
#pragma once

#include "console/gem_model.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orxconsole {

class GemWindow : public QWidget {
    Q_OBJECT

  public:
    explicit GemWindow(GemModel& model, QWidget* parent = nullptr);

    [[nodiscard]] GemModel& Model() { return model_; }
    // Reads the model again (the model's Changed does this).
    void Update();
    [[nodiscard]] QPushButton* SwitchButton(GemSwitch position) const;
    [[nodiscard]] QPushButton* AcknowledgeButton() const { return acknowledge_; }
    [[nodiscard]] QLineEdit* TextToHost() const { return text_; }
    [[nodiscard]] QPushButton* SendButton() const { return send_; }
    [[nodiscard]] QString StateLine() const;

  private:
    GemModel& model_;
    QLabel* endpoint_ = nullptr;
    QLabel* comm_ = nullptr;
    QLabel* control_ = nullptr;
    QLabel* spool_ = nullptr;
    QPushButton* switches_[3] = {};
    QListWidget* terminal_ = nullptr;
    QPushButton* acknowledge_ = nullptr;
    QLineEdit* text_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* result_ = nullptr;
    QListWidget* last_ = nullptr;
};

}  // namespace orxconsole
