#include "client/desktop/DesktopServices.h"

#include "client/desktop/AutoUpdater.h"
#include "client/desktop/NotificationService.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/util/Async.h"

#include <QPointer>

namespace calvex {

void attachDesktopServices(WorkspaceRoot &root)
{
    auto *updater = new AutoUpdater(root.host(), root.clock());
    root.attach(updater);
    updater->start();

    auto *notifications = new NotificationService(root.host(), root.transport(), *root.channelStore(),
                                                  root.localStorage(), root.currentUserId());
    const QPointer<WorkspaceRoot> owner(&root);
    notifications->setWindowFocusSource([owner] { return owner && owner->windowFocused(); });
    QObject::connect(&root, &WorkspaceRoot::currentUserChanged, notifications,
                     [notifications, owner] { notifications->setCurrentUserId(owner->currentUserId()); });
    root.attach(notifications);
    spawn(notifications->queryPermission(), "[notifications]");
}

NotificationService *notificationServiceOf(const WorkspaceRoot *root)
{
    return root ? root->findChild<NotificationService *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

AutoUpdater *autoUpdaterOf(const WorkspaceRoot *root)
{
    return root ? root->findChild<AutoUpdater *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace calvex
