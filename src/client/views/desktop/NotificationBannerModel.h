#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class LocalStorage;
class NotificationService;

// The strip above the workspace that offers to turn notifications on. Shown only once the
// permission query has answered "denied" and until the user closes it for good; "Activer" asks
// the host again. It also passes on clicks on notifications as the route of their channel, for the frame.
class NotificationBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit NotificationBannerModel(QObject *parent = nullptr);

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    // The same without a root.
    void setParts(NotificationService *service, LocalStorage *storage);

    bool shown() const;

    Q_INVOKABLE void enable();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void workspaceChanged();
    void shownChanged();
    // A click on a notification about a channel: the route to open it ("/channels/<id>").
    void navigate(const QString &path);

private:
    QPointer<WorkspaceRoot> m_workspace;
    QPointer<NotificationService> m_service;
    LocalStorage *m_storage = nullptr;
    QMetaObject::Connection m_stateFollow;
    QMetaObject::Connection m_clickFollow;
};

} // namespace calvex
