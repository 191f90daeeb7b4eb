/*
 * Declares a QML object that holds a workspace, a channel id and an editor, and lets the editor's
 * suggestion fetch use the first two.
 */
#pragma once

#include "ComposerEditor.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace calvex {
class WorkspaceRoot;
}

namespace calvex::composer {

// Gives a message editor (no composer model around it) the mention suggestions of its channel.
class InlineSuggestions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY changed)
    Q_PROPERTY(QString channelId MEMBER m_channelId NOTIFY changed)
    Q_PROPERTY(calvex::composer::ComposerEditor *editor READ editor WRITE setEditor NOTIFY changed)

public:
    using QObject::QObject;
    ~InlineSuggestions() override;

    WorkspaceRoot *workspace() const;
    void setWorkspace(WorkspaceRoot *workspace);
    ComposerEditor *editor() const { return m_editor; }
    void setEditor(ComposerEditor *editor);

Q_SIGNALS:
    // Shared by the three properties, so a binding on one is also re-evaluated when another is
    // set.
    void changed();

private:
    // Becomes null when the workspace is destroyed; the fetch then passes a null api and gets no
    // rows.
    QPointer<WorkspaceRoot> m_workspace;
    QPointer<ComposerEditor> m_editor;
    QString m_channelId;
};

} // namespace calvex::composer
