#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class AutoUpdater;

// What the update dialog shows of the workspace's updater: shown while an update is offered,
// downloading or failed; the body text for the state, the progress, and the install button's text
// ("Réessayer" after a failure).
class UpdateOverlayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)
    Q_PROPERTY(QString installText READ installText NOTIFY changed)

public:
    explicit UpdateOverlayModel(QObject *parent = nullptr);

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    // The same without a root.
    void setUpdater(AutoUpdater *updater);

    bool shown() const;
    bool downloading() const;
    int progress() const;
    QString bodyText() const;
    QString installText() const;

    Q_INVOKABLE void install();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void workspaceChanged();
    void changed();

private:
    QPointer<WorkspaceRoot> m_workspace;
    QPointer<AutoUpdater> m_updater;
    QMetaObject::Connection m_follow;
};

} // namespace calvex
