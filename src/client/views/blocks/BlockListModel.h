#pragma once

#include "client/state/records/MessageBlock.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

// The blocks of one message as drawn: "mention_invite" expanded into its sentence and its two
// buttons, blocks of unknown types left out, and the state of each block (the button being
// answered, a form's values, errors and submission, a collapsible's open flag) kept while the
// message is shown. An answer goes out through interactionRequested, only when `interactive`
// (the owner handles answers) and the block has an id.
//   BlockListModel { blocks: message.blocks; messageId: message.id; currentUserId: me; interactive: true }
class BlockListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    // Empty when the owner gives none (the mission stream): forms are then always shown.
    Q_PROPERTY(QString currentUserId READ currentUserId WRITE setCurrentUserId NOTIFY currentUserIdChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)

public:
    enum Role {
        TypeRole = Qt::UserRole + 1,
        BlockIdRole,
        TextRole,   // header: the text; section: its markup (StyledText)
        IconRole,   // section: the icon's name, empty when unknown
        FieldsRole, // section: the pills' texts
        ItemsRole,  // context: {icon, text}; actions: {text, actionId, tone, icon, busy}
        ProgressTextRole,
        ProgressRole, // 0 to 1
        TitleRole,
        ContentRole,
        OpenRole,
        DisabledRole,   // actions and forms: answered, no more input
        FormFieldsRole, // {key, label, type, placeholder, required, options, value, error}
        SubmitLabelRole,
        FormVisibleRole,
    };
    Q_ENUM(Role)

    explicit BlockListModel(QObject *parent = nullptr);

    QVariantList blocks() const { return m_source; }
    void setBlocks(const QVariantList &blocks);
    void setBlocks(const std::vector<MessageBlock> &blocks);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &id);
    QString currentUserId() const { return m_currentUserId; }
    void setCurrentUserId(const QString &id);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);

    Q_INVOKABLE void clickAction(int row, const QString &actionId);
    Q_INVOKABLE void setFieldValue(int row, const QString &key, const QVariant &value);
    // Returns false when the form stays open (inert, already submitted, or a required field empty).
    Q_INVOKABLE bool submitForm(int row);
    Q_INVOKABLE void toggleOpen(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString percentText(double done, double total);
    static int percent(double done, double total);

Q_SIGNALS:
    void blocksChanged();
    void messageIdChanged();
    void currentUserIdChanged();
    void interactiveChanged();
    // values: absent (invalid) for a button; each field's key to its value for a form.
    void interactionRequested(const QString &messageId, const QString &blockId, const QString &actionId,
                              const QVariant &values);

private:
    struct Row
    {
        MessageBlock block;
        // Set on the two rows a "mention_invite" expands into: the invited actor's name.
        std::optional<QString> invitedActor;
        QString busyAction;
        bool answered = false;
        bool open = false;
        QVariantMap values;
        QVariantMap errors;
    };

    void rebuild(const std::vector<MessageBlock> &blocks);
    bool validRow(int row) const { return row >= 0 && size_t(row) < m_rows.size(); }
    void changed(int row);
    QVariantList items(const Row &row) const;
    QVariantList formFields(const Row &row) const;

    QVariantList m_source;
    std::vector<Row> m_rows;
    QString m_messageId;
    QString m_currentUserId;
    bool m_interactive = false;
};

} // namespace calvex
