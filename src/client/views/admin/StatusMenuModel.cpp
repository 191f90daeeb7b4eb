/*
 * Presents the user's presence, custom status and do-not-disturb flag to the menu. Presence and
 * custom status are read straight from the presence store, whose two signals are passed on as
 * statusChanged, while do-not-disturb is a local copy that coroutines read and write through the
 * API client. Status changes leave through m_actions, which exists only while there is both a
 * store and a transport. New sources replace the old connections first, then refresh() closes the
 * editor and starts a new settings read.
 */
#include "StatusMenuModel.h"

#include "client/api/resources/ClientResources.h"
#include "client/realtime/stream/PresenceSubscription.h"
#include "client/state/PresenceStore.h"
#include "client/util/Async.h"

namespace calvex {

StatusMenuModel::StatusMenuModel(QObject *parent) : QObject(parent) {}

StatusMenuModel::~StatusMenuModel() = default;

void StatusMenuModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    if (workspace)
        setSources(workspace->presenceStore(), &workspace->transport(), &workspace->client());
    else
        setSources(nullptr, nullptr, nullptr);
    Q_EMIT workspaceChanged();
}

void StatusMenuModel::setSources(PresenceStore *presence, CableTransport *transport, ApiClient *client)
{
    for (const auto &c : std::as_const(m_follow))
        disconnect(c);
    m_follow.clear();
    // Built from the previous transport and store, so it goes before the new ones are taken. While
    // it is null the status actions send nothing.
    m_actions.reset();
    m_presence = presence;
    m_client = client;
    if (presence) {
        m_follow << connect(presence, &PresenceStore::myStatusChanged, this, &StatusMenuModel::statusChanged);
        m_follow << connect(presence, &PresenceStore::myCustomStatusChanged, this,
                            &StatusMenuModel::statusChanged);
        if (transport)
            m_actions = std::make_unique<PresenceSubscription>(*transport, *presence);
    }
    Q_EMIT statusChanged();
    refresh();
}

void StatusMenuModel::refresh()
{
    closeEditor();
    // toggleDnd() ignores clicks until the read ends, so a value not yet loaded can't be flipped.
    m_dndKnown = false;
    Q_EMIT dndChanged();
    if (m_client)
        spawn(readDnd(), "[StatusMenu]");
}

bool StatusMenuModel::away() const
{
    return m_presence && m_presence->myStatus() == QLatin1String("away");
}

QString StatusMenuModel::customEmoji() const
{
    return m_presence && m_presence->myCustomStatus() ? m_presence->myCustomStatus()->emoji : QString();
}

QString StatusMenuModel::customText() const
{
    return m_presence && m_presence->myCustomStatus() ? m_presence->myCustomStatus()->text : QString();
}

QStringList StatusMenuModel::quickEmojis() const
{
    return {QStringLiteral("😊"),    QStringLiteral("📅"), QStringLiteral("🏠"), QStringLiteral("🚗"),
            QStringLiteral("🤒"), QStringLiteral("🎉"), QStringLiteral("💻"), QStringLiteral("☕")};
}

QCoro::Task<> StatusMenuModel::readDnd()
{
    // The model may be destroyed while the request is awaited; members are touched afterwards only
    // once this pointer is checked.
    QPointer<StatusMenuModel> self(this);
    bool enabled = false;
    try {
        const UserSettings settings = co_await getSettings(m_client);
        enabled = settings.dndEnabled.value_or(false);
    } catch (...) {
        // Shown off.
    }
    if (!self)
        co_return;
    m_dnd = enabled;
    m_dndKnown = true;
    Q_EMIT dndChanged();
}

void StatusMenuModel::togglePresence()
{
    if (m_actions) {
        if (away())
            m_actions->setAvailable();
        else
            m_actions->setAway();
    }
    Q_EMIT closeRequested();
}

void StatusMenuModel::toggleDnd()
{
    if (!m_dndKnown || !m_client)
        return;
    m_dnd = !m_dnd;
    Q_EMIT dndChanged();
    spawn(sendDnd(m_dnd), "[StatusMenu]");
}

QCoro::Task<> StatusMenuModel::sendDnd(bool enabled)
{
    QPointer<StatusMenuModel> self(this);
    UserSettings change;
    change.dndEnabled = enabled;
    bool ok = true;
    try {
        co_await updateSettings(m_client, change);
    } catch (...) {
        ok = false;
    }
    // Goes back only if the flag still holds what this request sent. If turning it on fails after
    // the user has turned it off again, m_dnd is false and enabled is true, so the later choice
    // stands.
    if (self && !ok && m_dnd == enabled) {
        m_dnd = !enabled;
        Q_EMIT dndChanged();
    }
}

void StatusMenuModel::openEditor()
{
    m_editorOpen = true;
    m_editorEmoji = customEmoji();
    m_editorText = customText().left(maxLength);
    Q_EMIT editorChanged();
}

void StatusMenuModel::closeEditor()
{
    m_editorOpen = false;
    Q_EMIT editorChanged();
}

void StatusMenuModel::pickEmoji(const QString &emoji)
{
    m_editorEmoji = m_editorEmoji == emoji ? QString() : emoji;
    Q_EMIT editorChanged();
}

void StatusMenuModel::setEditorText(const QString &text)
{
    // Compared after the cut: with 100 characters held, one more at the end gives the same text
    // and no signal.
    const QString kept = text.left(maxLength);
    if (kept == m_editorText)
        return;
    m_editorText = kept;
    Q_EMIT editorChanged();
}

void StatusMenuModel::save()
{
    if (!canSave())
        return;
    if (m_actions)
        m_actions->updateCustomStatus(m_editorEmoji, m_editorText);
    closeEditor();
    Q_EMIT closeRequested();
}

void StatusMenuModel::clear()
{
    if (m_actions)
        m_actions->clearCustomStatus();
    // Emptied before closeEditor(), so that its editorChanged already reports the empty draft and
    // canSave as false.
    m_editorEmoji.clear();
    m_editorText.clear();
    closeEditor();
    Q_EMIT closeRequested();
}

} // namespace calvex
