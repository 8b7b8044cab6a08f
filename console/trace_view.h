// trace_view.h: the console's trace window: the control's message trace
// (the file ORX_TRACE names), shown live as it grows.
//
// A window of its own beside the main form, so the form's four sheets stay
// as they are. It reads what was appended to the file every 50 ms, also while
// a request of the control waits for its reply (the wait runs the console's
// idle hook at least every 20 ms); a file that shrinks (written afresh) is
// shown afresh. It keeps the end in view as the trace grows, until its reader
// scrolls back; scrolled to the end again, it follows again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPlainTextEdit;

namespace orxconsole {

class TraceWindow : public QWidget {
    Q_OBJECT

  public:
    explicit TraceWindow(const QString& path, QWidget* parent = nullptr);

    [[nodiscard]] const QString& Path() const { return path_; }
    // What the window shows.
    [[nodiscard]] QString Text() const;
    // Reads what was appended since the last look (the timer calls it).
    void Poll();

  private:
    QString path_;
    qint64 offset_ = 0;   // bytes of the file taken so far
    QByteArray partial_;  // the start of a line whose end has not come yet
    int refused_ = 0;     // why the file was last refused (orxfile.h), 0 none
    bool follow_ = true;  // the end is in view: keep it there as lines come
    QPlainTextEdit* view_ = nullptr;
    QTimer timer_;
};

}  // namespace orxconsole
