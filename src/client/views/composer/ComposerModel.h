#pragma once

#include "AttachmentListModel.h"
#include "ComposerEditor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace calvex {
class ChannelsResource;
class ChannelStore;
class Clock;
class DraftPersister;
class DraftStorage;
class WorkspaceRoot;
} // namespace calvex

namespace calvex::composer {

// A message composer's state beside its editor: the channel and its draft, the attachment tray
// and its uploads, and Send. The host (a channel view, a mission panel) listens to sendRequested
// and performs the post; when that fails it may hand the text back with sendFailed().
class ComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(calvex::WorkspaceRoot *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(calvex::composer::ComposerEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(calvex::composer::AttachmentListModel *attachments READ attachments CONSTANT)
    Q_PROPERTY(calvex::composer::SpellChecker *spellChecker READ spellChecker NOTIFY workspaceChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
    struct Parts
    {
        ChannelStore *channels = nullptr;
        DraftStorage *drafts = nullptr;
        ChannelsResource *api = nullptr;
        Clock *clock = nullptr;
        SpellChecker *spellChecker = nullptr;
    };

    explicit ComposerModel(QObject *parent = nullptr);
    ~ComposerModel() override;

    WorkspaceRoot *workspace() const;
    void setWorkspace(WorkspaceRoot *workspace);
    // Without a workspace (tests): the parts directly.
    void setParts(Parts parts);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    ComposerEditor *editor() const { return m_editor; }
    void setEditor(ComposerEditor *editor);
    AttachmentListModel *attachments() const { return m_attachments; }
    SpellChecker *spellChecker() const { return m_parts.spellChecker; }
    bool sending() const { return m_sending; }
    bool canSend() const;

    static QString draftKey(const QString &channelId);

    Q_INVOKABLE void send();
    // Local files to upload with the next message, in this order.
    Q_INVOKABLE void addFiles(const QList<QUrl> &files);
    // A document already on the server (picker or snippet): `id`, `name`, `size`, `contentType`.
    Q_INVOKABLE void addDocument(const QVariantMap &document);
    Q_INVOKABLE void removeAttachment(const QString &entryId);
    // Uploads a failed file again; once up, it goes with the next message.
    Q_INVOKABLE void retryUpload(const QString &entryId);
    // The host could not post `content`: it comes back into the composer and its draft at once.
    Q_INVOKABLE void sendFailed(const QString &content);
    // Writes the waiting draft now (the window is closing).
    Q_INVOKABLE void flushDraft();

Q_SIGNALS:
    void workspaceChanged();
    void channelIdChanged();
    void editorChanged();
    void sendingChanged();
    void canSendChanged();
    // `attachmentIds` empty: the message has none.
    void sendRequested(const QString &content, const QStringList &attachmentIds);
    // The user changed the content.
    void typing();

private:
    void restore();
    void onContentChanged();
    void setSending(bool sending);
    void reset();
    void addImage(const QImage &image);
    QCoro::Task<> uploadAndSend(quint64 generation, QString content, QStringList existing,
                                QStringList uploadIds);
    QCoro::Task<std::optional<QString>> upload(QString entryId);
    QCoro::Task<> retry(QString entryId);
    QCoro::Task<std::vector<SuggestionItem>> fetchSuggestions(QChar trigger, QString query);

    QPointer<WorkspaceRoot> m_workspace;
    std::unique_ptr<DraftStorage> m_ownDraftStorage;
    Parts m_parts;
    QPointer<ChannelStore> m_store;
    QString m_channelId;
    QPointer<ComposerEditor> m_editor;
    AttachmentListModel *m_attachments;
    std::unique_ptr<DraftPersister> m_persister;
    std::unique_ptr<QTemporaryDir> m_pasted;
    bool m_sending = false;
    bool m_restoring = false;
    bool m_canSend = false;
    QString m_restoredKey;
    QString m_lastContent;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace calvex::composer
