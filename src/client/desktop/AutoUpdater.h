#pragma once

#include "host/HostOperations.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace calvex {

class Clock;
class ClockTimer;

// Offers newer releases while the user is signed in: asks the host at start and every 30 minutes,
// remembers the version the user postponed, and on install() follows the download's progress and
// restarts into the new version. Checks never overlap each other or an install.
class AutoUpdater : public QObject
{
    Q_OBJECT
    // Empty when no update is offered.
    Q_PROPERTY(QString version READ version NOTIFY changed)
    // "idle", "available", "downloading" or "error".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)

public:
    static constexpr qint64 CheckPeriodMs = 1'800'000;

    AutoUpdater(HostOperations &host, Clock &clock, QObject *parent = nullptr);
    ~AutoUpdater() override;

    // The first check at once, then one every period.
    void start();

    QString version() const { return m_version; }
    QString status() const { return m_status; }
    int progress() const { return m_progress; }
    bool checking() const { return m_checking; }
    bool installing() const { return m_installing; }

    QCoro::Task<> check();
    QCoro::Task<> installUpdate();
    Q_INVOKABLE void install();
    Q_INVOKABLE void dismiss();

    // min(100, received × 100 / total, rounded); 0 while the total is unknown.
    static int progressPercent(qint64 received, qint64 total);

Q_SIGNALS:
    void changed();

private:
    void onEvent(const UpdateEvent &event);

    HostOperations &m_host;
    ClockTimer *m_timer;
    QString m_version;
    QString m_status = QStringLiteral("idle");
    int m_progress = 0;
    std::optional<UpdateInfo> m_pending;
    bool m_checking = false;
    bool m_installing = false;
    std::optional<QString> m_dismissed;
    qint64 m_total = 0;
    qint64 m_received = 0;
};

} // namespace calvex
