#include "client/desktop/AutoUpdater.h"

#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QPointer>
#include <QtMath>

namespace calvex {

AutoUpdater::AutoUpdater(HostOperations &host, Clock &clock, QObject *parent)
    : QObject(parent), m_host(host), m_timer(clock.createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, [this] { spawn(check(), "[AutoUpdate]"); });
}

AutoUpdater::~AutoUpdater() = default;

void AutoUpdater::start()
{
    m_timer->start(CheckPeriodMs);
    spawn(check(), "[AutoUpdate]");
}

int AutoUpdater::progressPercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(qMin<qint64>(100, qRound64(double(received) * 100.0 / double(total))));
}

QCoro::Task<> AutoUpdater::check()
{
    if (m_checking || m_installing)
        co_return;
    m_checking = true;
    QPointer<AutoUpdater> self(this);
    try {
        const std::optional<UpdateInfo> update = co_await m_host.update_check();
        if (!self)
            co_return;
        if (update && update->version != m_dismissed) {
            m_pending = update;
            m_version = update->version;
            m_status = QStringLiteral("available");
            qInfo().noquote() << "[AutoUpdate] Update available: " + m_version;
            Q_EMIT changed();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qWarning().noquote() << "[AutoUpdate] Check failed:" << e.what();
    }
    m_checking = false;
}

void AutoUpdater::onEvent(const UpdateEvent &event)
{
    switch (event.kind) {
    case UpdateEvent::Kind::Started:
        m_total = event.contentLength.value_or(0);
        qInfo().noquote() << QStringLiteral("[AutoUpdate] Downloading %1 bytes").arg(m_total);
        return;
    case UpdateEvent::Kind::Progress:
        m_received += event.chunkLength;
        if (m_total > 0 && progressPercent(m_received, m_total) != m_progress) {
            m_progress = progressPercent(m_received, m_total);
            Q_EMIT changed();
        }
        return;
    case UpdateEvent::Kind::Finished:
        m_progress = 100;
        qInfo().noquote() << "[AutoUpdate] Download complete, relaunching";
        Q_EMIT changed();
        return;
    }
}

QCoro::Task<> AutoUpdater::installUpdate()
{
    if (!m_pending || m_installing)
        co_return;
    m_installing = true;
    m_status = QStringLiteral("downloading");
    m_progress = 0;
    m_total = 0;
    m_received = 0;
    Q_EMIT changed();
    const UpdateInfo update = *m_pending;
    QPointer<AutoUpdater> self(this);
    try {
        const auto events = [self](const UpdateEvent &event) {
            if (self)
                self->onEvent(event);
        };
        co_await m_host.update_download_and_install(update, events);
        if (!self)
            co_return;
        co_await m_host.process_restart();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qWarning().noquote() << "[AutoUpdate] Install failed:" << e.what();
        m_installing = false;
        m_status = QStringLiteral("error");
        Q_EMIT changed();
    }
}

void AutoUpdater::install()
{
    spawn(installUpdate(), "[AutoUpdate]");
}

void AutoUpdater::dismiss()
{
    m_dismissed = m_version;
    m_status = QStringLiteral("idle");
    m_version.clear();
    Q_EMIT changed();
}

} // namespace calvex
