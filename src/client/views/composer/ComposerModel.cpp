/*
 * Joins a composer's editor, its attachment tray and the stored draft of the current channel, and
 * turns a send request into uploads followed by one sendRequested signal. The workspace, channel
 * and editor may be set in any order; each setter calls restore(), which does nothing until all it
 * needs is there. Edits flow from the editor through onContentChanged() to the draft persister.
 * Uploads are coroutines that can outlive both the channel and this object: m_generation tells
 * them that another draft was loaded, and the shared m_alive flag that the object is gone.
 * setSending() is the one place where the sending and can-send states change.
 */
#include "ComposerModel.h"

#include "SpellChecker.h"

#include "client/api/resources/ApiResources.h"
#include "client/realtime/drafts/LocalDraftStorage.h"
#include "client/realtime/workspace/WorkspaceRoot.h"
#include "client/state/ChannelStore.h"
#include "client/state/DraftPersister.h"
#include "client/storage/LocalStorage.h"
#include "client/util/Async.h"
#include "client/util/Clock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace calvex::composer {

namespace {

// The bound is 36 to the eighth power, so the result has at most eight digits in base 36; a small
// draw gives fewer, as nothing is padded.
QString randomBase36()
{
    return QString::number(QRandomGenerator::global()->generate64() % 2821109907456ULL, 36);
}

QString mediaTypeOf(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

} // namespace

ComposerModel::ComposerModel(QObject *parent) : QObject(parent), m_attachments(new AttachmentListModel(this))
{
    // Passing the current value back in leaves the sending state alone and only works out canSend
    // again, since attachments alone are enough to send.
    connect(m_attachments, &AttachmentListModel::countChanged, this, [this] { setSending(m_sending); });
}

ComposerModel::~ComposerModel()
{
    *m_alive = false;
    // The latest text goes under this channel's key at once (its timer dies with us), and into the
    // store's map as well while the store is there: the drafts page and the sidebar's markers read
    // the map, and would show the text of half a second ago, or no draft at all.
    if (m_persister && m_store)
        m_persister->flush();
    // The persister holds references to the store and the draft storage, so it is destroyed here,
    // while the members it may refer to still exist.
    m_persister.reset();
}

QString ComposerModel::draftKey(const QString &channelId)
{
    return QStringLiteral("calvex_draft_") + channelId;
}

WorkspaceRoot *ComposerModel::workspace() const
{
    return m_workspace;
}

void ComposerModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (workspace == m_workspace)
        return;
    m_workspace = workspace;
    Parts parts;
    if (workspace) {
        m_ownDraftStorage = std::make_unique<LocalDraftStorage>(workspace->localStorage());
        parts.channels = workspace->channelStore();
        parts.drafts = m_ownDraftStorage.get();
        parts.api = &workspace->api().channels;
        parts.clock = &workspace->clock();
        // One checker for every composer of the workspace: the dictionaries load once.
        parts.spellChecker = workspace->findChild<SpellChecker *>(QString(), Qt::FindDirectChildrenOnly);
        if (!parts.spellChecker) {
            // The checker's personal file goes in the folder that holds the workspace's local
            // storage file.
            const QString dataDir = QFileInfo(workspace->localStorage().filePath()).absolutePath();
            parts.spellChecker =
                new SpellChecker(SpellChecker::defaultDictionaries(), SpellChecker::personalFileIn(dataDir));
            workspace->attach(parts.spellChecker);
        }
    }
    setParts(parts);
    Q_EMIT workspaceChanged();
}

void ComposerModel::setParts(Parts parts)
{
    flushDraft();
    m_persister.reset();
    m_parts = parts;
    m_store = parts.channels;
    // The key depends on the channel alone. Without clearing it, restore() would take the
    // unchanged channel as already loaded and build no persister for the new parts.
    m_restoredKey.clear();
    if (m_editor) {
        m_editor->setSpellChecker(parts.spellChecker);
        m_editor->suggestions()->setFetch(
            [this](QChar trigger, QString query) { return fetchSuggestions(trigger, std::move(query)); });
    }
    restore();
}

// An empty id makes restore() return early, so the editor and the persister stay with the previous
// channel. Coming back to that channel then finds its key already restored and leaves the text as
// it is.
void ComposerModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    restore();
    Q_EMIT channelIdChanged();
}

void ComposerModel::setEditor(ComposerEditor *editor)
{
    if (editor == m_editor)
        return;
    // Otherwise the replaced editor would go on saving drafts and sending through this model.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (editor) {
        editor->setSpellChecker(m_parts.spellChecker);
        editor->suggestions()->setFetch(
            [this](QChar trigger, QString query) { return fetchSuggestions(trigger, std::move(query)); });
        connect(editor, &ComposerEditor::contentChanged, this, &ComposerModel::onContentChanged);
        connect(editor, &ComposerEditor::emptyChanged, this, [this] { setSending(m_sending); });
        connect(editor, &ComposerEditor::sendRequested, this, &ComposerModel::send);
        connect(editor, &ComposerEditor::filesPasted, this, &ComposerModel::addFiles);
        connect(editor, &ComposerEditor::imagePasted, this, &ComposerModel::addImage);
    }
    // The new editor does not hold this channel's text yet, so the draft must be loaded even
    // though the key is the same.
    m_restoredKey.clear();
    restore();
    Q_EMIT editorChanged();
}

// Loads the current channel's draft into the editor, once per key. It returns without effect while
// a part is missing, and the setter that supplies the part calls it again.
void ComposerModel::restore()
{
    if (!m_editor || !m_editor->document() || !m_parts.drafts || !m_parts.channels || m_channelId.isEmpty())
        return;
    const QString key = draftKey(m_channelId);
    if (key == m_restoredKey)
        return;
    // The old channel's latest text is stored under its own key before the new key is used.
    if (m_persister) {
        m_persister->flush();
        m_persister->setKey(key);
    } else {
        m_persister =
            std::make_unique<DraftPersister>(key, *m_parts.channels, *m_parts.drafts, m_parts.clock);
    }
    m_restoredKey = key;
    // Tells an uploadAndSend() still running that its message belongs to a composer state that has
    // been replaced.
    ++m_generation;
    m_attachments->clear();
    const std::optional<QString> stored = m_persister->storedText();
    // The editor reports this change like any other. The flag lets onContentChanged() save it
    // without announcing typing.
    m_restoring = true;
    if (stored)
        m_editor->setContent(*stored);
    else
        m_editor->clear();
    m_restoring = false;
    setSending(false);
}

void ComposerModel::onContentChanged()
{
    if (!m_editor)
        return;
    // The area reports changes that leave the text as it was (its own set-up, repaints): only a
    // different content text is saved, and told as typing.
    const QString content = m_editor->content();
    if (content != m_lastContent) {
        m_lastContent = content;
        if (m_persister)
            m_persister->save(content);
        // Opening a channel with a draft is not typing: only the user's own changes are told.
        if (!m_restoring)
            Q_EMIT typing();
    }
    setSending(m_sending);
}

void ComposerModel::flushDraft()
{
    if (m_persister)
        m_persister->flush();
}

bool ComposerModel::canSend() const
{
    return !m_sending && m_editor && (!m_editor->isEmpty() || m_attachments->count() > 0);
}

// Also serves as a refresh: callers pass m_sending itself when only the text or the tray changed.
// The last announced value is kept in m_canSend, so canSendChanged goes out only on a real change.
void ComposerModel::setSending(bool sending)
{
    const bool changed = sending != m_sending;
    m_sending = sending;
    if (changed)
        Q_EMIT sendingChanged();
    const bool can = canSend();
    if (can != m_canSend) {
        m_canSend = can;
        Q_EMIT canSendChanged();
    }
}

// With nothing to upload, the message goes out at once and the composer is emptied. Otherwise the
// composer stays in the sending state, which blocks a second send, until uploadAndSend() has every
// answer.
void ComposerModel::send()
{
    if (m_sending || !m_editor)
        return;
    const QString content = m_editor->content();
    if (content.trimmed().isEmpty() && m_attachments->count() == 0)
        return;
    setSending(true);
    QStringList existing;
    QStringList uploads;
    // An upload that failed earlier is still of type "upload" with its path, so it is tried again
    // here. The uploads list holds tray ids, while existing holds the server's ids.
    for (const AttachmentEntry &e : m_attachments->entries()) {
        if (e.type == QLatin1String("upload") && !e.filePath.isEmpty())
            uploads.append(e.id);
        else if (e.type == QLatin1String("existing") && !e.attachableId.isEmpty())
            existing.append(e.attachableId);
    }
    if (uploads.isEmpty()) {
        if (!content.trimmed().isEmpty() || !existing.isEmpty())
            Q_EMIT sendRequested(content, existing);
        reset();
        return;
    }
    for (const QString &id : uploads) {
        m_attachments->update(m_attachments->rowOf(id), [](AttachmentEntry &e) {
            e.uploading = true;
            e.progress = 0;
            e.failed = false;
        });
    }
    spawn(uploadAndSend(m_generation, content, existing, uploads), "[composer]");
}

// The parameters are taken by value because the coroutine goes on after send() has returned and
// its locals are gone.
QCoro::Task<> ComposerModel::uploadAndSend(quint64 generation, QString content, QStringList existing,
                                           QStringList uploadIds)
{
    // Copied before the first suspension: afterwards this may be destroyed, and reading m_alive
    // through it would be invalid.
    const std::shared_ptr<bool> alive = m_alive;
    // Every upload starts at once; their answers are then taken in tray order.
    std::vector<QCoro::Task<std::optional<QString>>> running;
    for (const QString &id : uploadIds)
        running.push_back(upload(id));
    // Existing documents come first, then the uploads. A tray of document A, upload B, document C
    // and upload D gives A, C, B, D; if B fails, the message goes out with A, C, D.
    QStringList ids = existing;
    for (auto &task : running) {
        const std::optional<QString> id = co_await std::move(task);
        if (id)
            ids.append(*id);
    }
    // The loop above touches only the coroutine's own variables, so one check after it is enough.
    // From here on members are used.
    if (!*alive)
        co_return;
    if (generation != m_generation) {
        // The composer moved to another channel meanwhile: the text stays that channel's draft.
        setSending(false);
        co_return;
    }
    // When every upload failed and there is neither text nor a document, nothing is sent; reset()
    // then leaves the failed files in the tray.
    if (!content.trimmed().isEmpty() || !ids.isEmpty())
        Q_EMIT sendRequested(content, ids);
    reset();
}

// Uploads one tray entry and gives the server's id, or nothing on failure. Exceptions derived from
// std::exception end here, so one bad file does not stop the others.
QCoro::Task<std::optional<QString>> ComposerModel::upload(QString entryId)
{
    const std::shared_ptr<bool> alive = m_alive;
    const int row = m_attachments->rowOf(entryId);
    ChannelsResource *api = m_parts.api;
    if (row < 0 || !api)
        co_return std::nullopt;
    // A copy, because the tray can change or be cleared while the upload is suspended.
    const AttachmentEntry entry = m_attachments->entries()[size_t(row)];
    std::optional<QString> id;
    // Streamed from disk as it is sent: a large file is never held in memory whole. A file gone or
    // changed meanwhile fails like any other upload.
    try {
        FormData form = ChannelsResource::diskFileForm(entry.filePath, entry.name, entry.contentType);
        // The tray's bar follows the bytes sent, a whole per cent at a time.
        form.onProgress = [this, alive, entryId](qint64 sent, qint64 total) {
            // The callback can run after the model is gone, and a total of zero would divide by
            // zero.
            if (!*alive || total <= 0)
                return;
            // Whole-number division: 1500 of 4000 bytes gives 37. Further reports within the same
            // per cent are dropped below, which spares the view needless row updates.
            const int percent = int(sent * 100 / total);
            const int at = m_attachments->rowOf(entryId);
            if (at < 0 || m_attachments->entries()[size_t(at)].progress == percent)
                return;
            m_attachments->update(at, [percent](AttachmentEntry &e) { e.progress = percent; });
        };
        // Named first: g++ 12 may destroy a temporary inside a co_await expression twice.
        QCoro::Task<UploadReply> sending = api->uploadFile(std::move(form));
        const UploadReply reply = co_await std::move(sending);
        // A reply without an id leaves the result unset and so counts as a failed upload.
        if (!reply.id.isEmpty())
            id = reply.id;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[composer] upload of" << entry.name << "failed:" << e.what();
    }
    if (!*alive)
        co_return id;
    // The row is looked up again by id, since entries may have been added or removed during the
    // wait and the earlier index may name another file.
    m_attachments->update(m_attachments->rowOf(entryId), [&id](AttachmentEntry &e) {
        e.uploading = false;
        e.progress = id ? 100 : 0;
        e.failed = !id;
    });
    co_return id;
}

// Empties the composer after a send, together with its stored draft.
void ComposerModel::reset()
{
    if (m_editor) {
        m_restoring = true;
        m_editor->clear();
        m_restoring = false;
    }
    // A file that could not be uploaded stays in the tray, marked, so that it is not lost.
    std::vector<AttachmentEntry> kept;
    for (const AttachmentEntry &e : m_attachments->entries()) {
        if (e.failed)
            kept.push_back(e);
    }
    m_attachments->clear();
    m_attachments->append(std::move(kept));
    // Comes after the editor is cleared, because that change itself passes through
    // onContentChanged() and may save an empty text under the key.
    if (m_persister)
        m_persister->clear();
    setSending(false);
}

// Puts the text of a failed message back. Anything typed since is kept in front: with "new" in the
// editor and "old" returned, the result is "new", a line break, then "old". Attachments are not
// brought back.
void ComposerModel::sendFailed(const QString &content)
{
    if (!m_editor || content.trimmed().isEmpty())
        return;
    const QString current = m_editor->content();
    m_editor->setContent(current.trimmed().isEmpty() ? content : current + QLatin1Char('\n') + content);
    // Written at once instead of waiting for the persister's timer, as the text now exists only in
    // the editor.
    flushDraft();
}

void ComposerModel::addFiles(const QList<QUrl> &files)
{
    std::vector<AttachmentEntry> entries;
    for (const QUrl &url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(path);
        // Folders and paths that do not exist are passed over without a message; the other files
        // are still added.
        if (!info.isFile())
            continue;
        AttachmentEntry e;
        // Files added in one call can share the same millisecond, so the random part keeps their
        // ids apart. Later updates find the entry by this id.
        e.id = QStringLiteral("upload-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(randomBase36());
        e.name = info.fileName();
        e.type = QStringLiteral("upload");
        // Only the path is kept. The content is read when the upload runs, so the file has to stay
        // in place until then.
        e.filePath = info.absoluteFilePath();
        e.size = info.size();
        e.contentType = mediaTypeOf(path);
        entries.push_back(std::move(e));
    }
    m_attachments->append(std::move(entries));
}

void ComposerModel::addImage(const QImage &image)
{
    // Created at the first paste and kept as a member, because QTemporaryDir deletes its folder
    // when destroyed and the image is read from disk only when it is sent.
    if (!m_pasted)
        m_pasted = std::make_unique<QTemporaryDir>();
    const QString path = m_pasted->filePath(
        QStringLiteral("image-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    if (!m_pasted->isValid() || !image.save(path, "PNG")) {
        qWarning().noquote() << "[composer] cannot keep the pasted image";
        return;
    }
    addFiles({QUrl::fromLocalFile(path)});
}

// Adds a document that the server already has. It carries its server id in attachableId, so send()
// attaches it without an upload. A map without an id is ignored.
void ComposerModel::addDocument(const QVariantMap &document)
{
    const QString id = document.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    AttachmentEntry e;
    e.id = QStringLiteral("doc-") + id;
    e.name = document.value(QStringLiteral("name")).toString();
    e.type = QStringLiteral("existing");
    const QVariant size = document.value(QStringLiteral("size"));
    // A missing or null size leaves the field as it was, so that an unknown size is not recorded
    // as a zero read from the map.
    if (size.isValid() && !size.isNull())
        e.size = size.toLongLong();
    e.contentType = document.value(QStringLiteral("contentType")).toString();
    e.attachableId = id;
    m_attachments->append({e});
}

void ComposerModel::removeAttachment(const QString &entryId)
{
    m_attachments->remove(entryId);
}

void ComposerModel::retryUpload(const QString &entryId)
{
    const int row = m_attachments->rowOf(entryId);
    // A second click while the upload is running must not start another one for the same file.
    if (row < 0 || m_attachments->entries()[size_t(row)].uploading)
        return;
    m_attachments->update(row, [](AttachmentEntry &e) {
        e.uploading = true;
        e.progress = 0;
        e.failed = false;
    });
    spawn(retry(entryId), "[composer]");
}

QCoro::Task<> ComposerModel::retry(QString entryId)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> id = co_await upload(entryId);
    // After a failure nothing is left to do: upload() has already marked the entry, which keeps
    // its path for the next try.
    if (!*alive || !id)
        co_return;
    // Uploaded: from now on the file is a document on the server, sent with the next message.
    m_attachments->update(m_attachments->rowOf(entryId), [&id](AttachmentEntry &e) {
        e.type = QStringLiteral("existing");
        e.attachableId = *id;
        e.filePath.clear();
    });
}

// Reads the channel and the API at the time of the call, so the callback given to the editor stays
// right when the channel changes.
QCoro::Task<std::vector<SuggestionItem>> ComposerModel::fetchSuggestions(QChar trigger, QString query)
{
    return fetchMentionRows(m_parts.api, m_channelId, trigger, std::move(query));
}

} // namespace calvex::composer
