#pragma once

#include "host/HostOperations.h"
#include "host/updater/ReleaseFeed.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>

class QNetworkAccessManager;
class QNetworkReply;

namespace calvex::updater {

struct UpdaterSettings
{
    QUrl feedUrl;
    // The minisign public key packages must be signed with (the build setting's text).
    QString publicKey;
    QString currentVersion;
    // The program file an update replaces, and the arguments it is restarted with.
    QString installedPath;
    QStringList arguments;
    QString platform = currentPlatform();
    // Time-out of the feed request, and the longest a download may stall.
    int timeoutMs = 30'000;
    // Starts a program detached from this one (QProcess::startDetached when empty).
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
    // Ends this process once its successor runs (QCoreApplication::exit(0) when empty).
    std::function<void()> quit;
};

// Self-update from a signed release feed. The package is one self-contained file, the program
// itself; it is downloaded next to the installed program, checked against the minisign key as it
// arrives (its signature, its trusted comment's signature, and the version the trusted comment
// names), and only then renamed over the installed program in one step, so the old version stays
// runnable whatever happens before. Nothing that fails the check is kept.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(UpdaterSettings settings, QObject *parent = nullptr);
    ~Updater() override;

    QCoro::Task<std::optional<UpdateInfo>> check();
    QCoro::Task<> downloadAndInstall(quint64 handle, std::function<void(const UpdateEvent &)> onEvent);
    QCoro::Task<> restart();

    const UpdaterSettings &settings() const { return m_settings; }

private:
    QNetworkReply *get(const QUrl &url);

    UpdaterSettings m_settings;
    QNetworkAccessManager *m_network;
    std::map<quint64, FeedRelease> m_releases;
    quint64 m_nextHandle = 1;
    bool m_installing = false;
};

} // namespace calvex::updater
