/*
 * Presents the updater's state to the dialog without storing any of it: each property is computed
 * from the updater when read. The updater's change signal is passed on as `changed`, which makes
 * bindings read everything again. Install and dismiss go straight to the updater, so their effect
 * shows only once it signals a change.
 */
#include "UpdateOverlayModel.h"

#include "client/desktop/AutoUpdater.h"
#include "client/desktop/DesktopServices.h"
#include "client/i18n/TextCatalogue.h"
#include "client/realtime/workspace/WorkspaceRoot.h"

namespace calvex {

UpdateOverlayModel::UpdateOverlayModel(QObject *parent) : QObject(parent)
{
    // The texts are translated when read, so a new language needs `changed` too. The translator
    // must already be installed when the model is built.
    if (i18n::Translator *translator = i18n::installed())
        connect(translator, &i18n::Translator::languageChanged, this, &UpdateOverlayModel::changed);
}

void UpdateOverlayModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    setUpdater(autoUpdaterOf(workspace));
    Q_EMIT workspaceChanged();
}

void UpdateOverlayModel::setUpdater(AutoUpdater *updater)
{
    // Ends only the link to the old updater; the language connection stays.
    disconnect(m_follow);
    m_updater = updater;
    if (updater)
        m_follow = connect(updater, &AutoUpdater::changed, this, &UpdateOverlayModel::changed);
    Q_EMIT changed();
}

bool UpdateOverlayModel::shown() const
{
    // A state other than "idle" is not enough: with an empty version the dialog stays hidden.
    return m_updater && m_updater->status() != QLatin1String("idle") && !m_updater->version().isEmpty();
}

bool UpdateOverlayModel::downloading() const
{
    return m_updater && m_updater->status() == QLatin1String("downloading");
}

int UpdateOverlayModel::progress() const
{
    return m_updater ? m_updater->progress() : 0;
}

QString UpdateOverlayModel::bodyText() const
{
    // Also guarantees that `m_updater` is not null below.
    if (!shown())
        return {};
    const QString status = m_updater->status();
    if (status == QLatin1String("error"))
        return qtTrId("ui.update.bodyError");
    // Every other state that is shown, not just an offered update, gets the "available" text.
    const char *key =
        status == QLatin1String("downloading") ? "ui.update.bodyDownloading" : "ui.update.bodyAvailable";
    return i18n::fill(qtTrId(key), {{QStringLiteral("version"), m_updater->version()}});
}

QString UpdateOverlayModel::installText() const
{
    return m_updater && m_updater->status() == QLatin1String("error") ? qtTrId("ui.update.retry")
                                                                      : qtTrId("ui.update.install");
}

void UpdateOverlayModel::install()
{
    if (m_updater)
        m_updater->install();
}

void UpdateOverlayModel::dismiss()
{
    if (m_updater)
        m_updater->dismiss();
}

} // namespace calvex
