#pragma once

#include <QObject>

class QSocketNotifier;

namespace calvex::cli {

// Turns SIGINT and SIGTERM into a Qt signal on the event thread (self-pipe), so that `tail` can
// end cleanly with its output flushed instead of being killed mid-line.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace calvex::cli
