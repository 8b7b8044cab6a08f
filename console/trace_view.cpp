// trace_view.cpp: the console's trace window.
#include "console/trace_view.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <orxfile.h>

#include <cerrno>
#include <cstdio>

namespace orxconsole {
namespace {

// Shows a growing text file in a read-only view by polling it. Each look reopens the file, reads
// the bytes past offset_ and joins them to the unfinished line in partial_; whole lines go to the
// view, the rest waits. When the file is found shorter than what was taken, offset_, partial_ and
// the view all start again from nothing.
constexpr int kPollMs = 50;        // a line shows within 100 ms, also during a reply wait
constexpr int kLinesKept = 50000;  // older lines leave the window
constexpr int kWidth = 640;
constexpr int kHeight = 480;

}  // namespace

TraceWindow::TraceWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path) {
    setObjectName(QStringLiteral("TraceWindow"));
    setWindowTitle(QStringLiteral("ORX trace - %1").arg(QFileInfo(path).fileName()));
    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("TraceText"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setMaximumBlockCount(kLinesKept);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(kWidth, kHeight);
    // The range grows after the lines are laid out, and again when a wide
    // line brings the horizontal bar, so the end is kept where the range
    // changes, not where the lines are added.
    QScrollBar* bar = view_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { follow_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (follow_) bar->setValue(maximum);
    });
    connect(&timer_, &QTimer::timeout, this, &TraceWindow::Poll);
    timer_.start(kPollMs);
    Poll();
}

QString TraceWindow::Text() const {
    return view_->toPlainText();
}

void TraceWindow::Poll() {
    // Only a regular file is read, and opening it never blocks (a FIFO in
    // its place would hold the console).
    int error = 0;
    std::FILE* handle = OrxFileOpenRead(QFile::encodeName(path_).constData(), &error);
    if (handle == nullptr) {
        if (error != refused_ && error != ENOENT)
            view_->appendPlainText(QStringLiteral("// the trace file is not shown: %1")
                                       .arg(QString::fromLocal8Bit(OrxFileErrorText(error))));
        refused_ = error;
        return;
    }
    refused_ = 0;
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        std::fclose(handle);
        return;
    }
    if (file.size() < offset_) {  // written afresh
        offset_ = 0;
        partial_.clear();
        view_->clear();
    }
    if (file.size() == offset_ || !file.seek(offset_)) return;
    const QByteArray added = file.readAll();
    offset_ += added.size();
    partial_ += added;
    const qsizetype end = partial_.lastIndexOf('\n');
    if (end < 0) return;
    const QString lines = QString::fromLatin1(partial_.left(end));
    partial_.remove(0, end + 1);
    view_->appendPlainText(lines);
}

}  // namespace orxconsole
