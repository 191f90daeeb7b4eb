#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace calvex {

class ApiClient;
class PresenceStore;
class PresenceSubscription;

// The user's status menu, from the avatar at the foot of the rail: presence (available or
// away), the custom status and its editor, do-not-disturb, sign-out and the version. It lives
// while the menu is open and reads the do-not-disturb setting each time it opens.
class StatusMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool away READ away NOTIFY statusChanged)
    Q_PROPERTY(QString customEmoji READ customEmoji NOTIFY statusChanged)
    Q_PROPERTY(QString customText READ customText NOTIFY statusChanged)
    Q_PROPERTY(bool hasCustomStatus READ hasCustomStatus NOTIFY statusChanged)
    Q_PROPERTY(bool dndEnabled READ dndEnabled NOTIFY dndChanged)
    Q_PROPERTY(bool dndKnown READ dndKnown NOTIFY dndChanged)
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
    Q_PROPERTY(QString editorEmoji READ editorEmoji NOTIFY editorChanged)
    Q_PROPERTY(QString editorText READ editorText WRITE setEditorText NOTIFY editorChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY editorChanged)
    Q_PROPERTY(QStringList quickEmojis READ quickEmojis CONSTANT)
    Q_PROPERTY(int maxStatusLength READ maxStatusLength CONSTANT)

public:
    static constexpr int maxLength = 100;

    explicit StatusMenuModel(QObject *parent = nullptr);
    ~StatusMenuModel() override;

    WorkspaceRoot *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceRoot *workspace);
    // For tests: the store the status is read from and written to, the transport its actions
    // go over, and the client the settings are read and changed through.
    void setSources(PresenceStore *presence, CableTransport *transport, ApiClient *client);

    bool away() const;
    QString customEmoji() const;
    QString customText() const;
    bool hasCustomStatus() const { return !customEmoji().isEmpty() || !customText().isEmpty(); }
    bool dndEnabled() const { return m_dnd; }
    bool dndKnown() const { return m_dndKnown; }
    bool editorOpen() const { return m_editorOpen; }
    QString editorEmoji() const { return m_editorEmoji; }
    QString editorText() const { return m_editorText; }
    void setEditorText(const QString &text);
    bool canSave() const { return !m_editorEmoji.isEmpty() || !m_editorText.isEmpty(); }
    QStringList quickEmojis() const;
    int maxStatusLength() const { return maxLength; }

    // The menu opens: the editor closed and do-not-disturb read again.
    Q_INVOKABLE void refresh();
    // Available when away, else away; the menu then closes.
    Q_INVOKABLE void togglePresence();
    // Flips at once, sends the change, flips back on failure; the menu stays open.
    Q_INVOKABLE void toggleDnd();
    Q_INVOKABLE void openEditor();
    Q_INVOKABLE void closeEditor();
    // Selects a quick emoji, or deselects the selected one.
    Q_INVOKABLE void pickEmoji(const QString &emoji);
    Q_INVOKABLE void save();
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void workspaceChanged();
    void statusChanged();
    void dndChanged();
    void editorChanged();
    void closeRequested();

private:
    QCoro::Task<> readDnd();
    QCoro::Task<> sendDnd(bool enabled);

    QPointer<WorkspaceRoot> m_workspace;
    QPointer<PresenceStore> m_presence;
    QPointer<ApiClient> m_client;
    std::unique_ptr<PresenceSubscription> m_actions;
    bool m_dnd = false;
    bool m_dndKnown = false;
    bool m_editorOpen = false;
    QString m_editorEmoji;
    QString m_editorText;
    QList<QMetaObject::Connection> m_follow;
};

} // namespace calvex
