/*
 * Derives whether the banner shows from the service's permission state and a dismissal flag in
 * local storage, keeping no copy of either. Setting a workspace hands its service and storage to
 * `setParts`, which moves the signal connections over and has `shown` read again.
 */
#include "NotificationBannerModel.h"

#include "client/desktop/DesktopServices.h"
#include "client/desktop/NotificationService.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"

namespace calvex {

NotificationBannerModel::NotificationBannerModel(QObject *parent) : QObject(parent) {}

void NotificationBannerModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    setParts(notificationServiceOf(workspace), workspace ? &workspace->localStorage() : nullptr);
    Q_EMIT workspaceChanged();
}

void NotificationBannerModel::setParts(NotificationService *service, LocalStorage *storage)
{
    // Without this the previous service would go on refreshing the banner and sending routes.
    disconnect(m_stateFollow);
    disconnect(m_clickFollow);
    m_service = service;
    // Unlike the service, the storage is held by a plain pointer, so it must stay alive until it
    // is replaced here.
    m_storage = storage;
    if (service) {
        m_stateFollow = connect(service, &NotificationService::permissionStateChanged, this,
                                &NotificationBannerModel::shownChanged);
        m_clickFollow =
            connect(service, &NotificationService::channelActivated, this, [this](const QString &channelId) {
                Q_EMIT navigate(QStringLiteral("/channels/") + channelId);
            });
    }
    Q_EMIT shownChanged();
}

bool NotificationBannerModel::shown() const
{
    // Only a stored "1" counts as dismissed.
    return m_service && m_storage && m_service->permissionState() == QLatin1String("denied") &&
           m_storage->getItem(keys::notificationBannerDismissed) != QStringLiteral("1");
}

void NotificationBannerModel::enable()
{
    // Nothing is emitted here: the banner changes when the service reports a new permission state.
    if (m_service)
        m_service->requestPermission();
}

void NotificationBannerModel::dismiss()
{
    if (!m_storage)
        return;
    m_storage->setItem(keys::notificationBannerDismissed, QStringLiteral("1"));
    // The flag lives in storage, which this model does not listen to, so the change has to be
    // announced by hand.
    Q_EMIT shownChanged();
}

} // namespace calvex
