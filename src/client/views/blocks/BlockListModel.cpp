/*
 * Turns a message's block list into rows for a QML view and holds what the user does with each
 * row. setBlocks() parses the raw list and rebuild() makes the rows; data() then works out each
 * role from the block and the row's state on request. Clicks, edits and submissions come in by row
 * number, change that row, announce it through changed() and, for an answer, end in
 * interactionRequested. An answered row takes no further input until different blocks arrive and
 * the rows are made anew.
 */
#include "BlockListModel.h"

#include "SectionMarkup.h"
#include "client/i18n/TextCatalogue.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace calvex {

namespace {

const QString headerType = QStringLiteral("header");
const QString sectionType = QStringLiteral("section");
const QString actionsType = QStringLiteral("actions");
const QString formType = QStringLiteral("form");
const QString inviteType = QStringLiteral("mention_invite");

const QStringList sectionIcons = {QStringLiteral("check-circle"),   QStringLiteral("loader"),
                                  QStringLiteral("clock"),          QStringLiteral("x-circle"),
                                  QStringLiteral("alert-triangle"), QStringLiteral("circle")};
const QStringList contextIcons = {
    QStringLiteral("user-plus"),      QStringLiteral("users"),        QStringLiteral("eye"),
    QStringLiteral("clock"),          QStringLiteral("check-circle"), QStringLiteral("alert-circle"),
    QStringLiteral("info"),           QStringLiteral("tag"),          QStringLiteral("settings"),
    QStringLiteral("message-square"), QStringLiteral("workflow")};

// A name outside the given list becomes empty, so the view is only handed icon names from that
// list.
QString knownIcon(const QString &name, const QStringList &known)
{
    return known.contains(name) ? name : QString();
}

// A bool counts as filled in whether true or false, so an unticked checkbox passes the required
// check in submitForm(). Other values are empty when their string form is.
bool isEmptyValue(const QVariant &value)
{
    return value.typeId() != QMetaType::Bool && value.toString().isEmpty();
}

QString inviteSentence(const QString &actor)
{
    // The double asterisks are markup: data() passes the sentence through sectionMarkup(), which
    // makes the name bold and escapes the characters in it.
    return qtTrId("common.mentionInvitePre") + QLatin1String(" **") + actor + QLatin1String("**, ") +
           qtTrId("common.mentionInvitePost");
}

} // namespace

BlockListModel::BlockListModel(QObject *parent) : QAbstractListModel(parent)
{
    if (i18n::Translator *translator = i18n::installed()) {
        // The invite texts and the default submit label are translated when data() is called, so
        // after a language change the rows must be read again. With no rows there is no valid
        // index to announce.
        connect(translator, &i18n::Translator::languageChanged, this, [this] {
            if (!m_rows.empty())
                Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        });
    }
}

int BlockListModel::percent(double done, double total)
{
    // Rounded to the nearest whole number: 1 of 3 gives 33 and 2 of 3 gives 67. A total of zero or
    // less gives 0 rather than a division by it.
    return total > 0 ? int(std::lround(done * 100.0 / total)) : 0;
}

// For 3 of 8 the result is "3/8 — 38%", since 37.5 rounds up.
QString BlockListModel::percentText(double done, double total)
{
    return QString::number(done) + QLatin1String("/") + QString::number(total) + QStringLiteral(" — ") +
           QString::number(percent(done, total)) + QLatin1String("%");
}

void BlockListModel::setBlocks(const QVariantList &blocks)
{
    if (blocks == m_source)
        return; // the same blocks again: keep what the user did with them
    // Kept in its raw form, both as the value of the blocks property and for the comparison at the
    // next call.
    m_source = blocks;
    std::vector<MessageBlock> parsed;
    parsed.reserve(size_t(blocks.size()));
    for (const QVariant &block : blocks)
        parsed.push_back(MessageBlock::fromJson(QJsonObject::fromVariantMap(block.toMap())));
    rebuild(parsed);
    Q_EMIT blocksChanged();
}

void BlockListModel::setBlocks(const std::vector<MessageBlock> &blocks)
{
    QVariantList source;
    for (const MessageBlock &block : blocks)
        source.append(block.json.toVariantMap());
    // Goes through the raw JSON so that both overloads share one comparison and one rebuild.
    setBlocks(source);
}

void BlockListModel::rebuild(const std::vector<MessageBlock> &blocks)
{
    // A full reset: answers, typed values, errors and open flags go with the old rows, which is
    // why setBlocks() stops early on an equal list.
    beginResetModel();
    m_rows.clear();
    for (const MessageBlock &block : blocks) {
        if (block.type == inviteType) {
            // A sentence naming the actor, then two buttons answering under the block's own id.
            Row sentence;
            sentence.block.type = sectionType;
            sentence.invitedActor = block.actorName();
            m_rows.push_back(sentence);
            Row buttons;
            buttons.block.type = actionsType;
            // The JSON comes along for the block id that the answer is sent under, while the type
            // set above lets clickAction() accept the row.
            buttons.block.json = block.json;
            buttons.invitedActor = block.actorName();
            m_rows.push_back(buttons);
            continue;
        }
        if (!block.isKnownType())
            continue;
        Row row;
        row.block = block;
        // Every field gets a starting value, false for a checkbox and an empty string for the
        // rest, so a submission has a key even for fields the user never touched.
        if (block.type == formType) {
            for (const FormField &field : block.formFields())
                row.values.insert(field.key, field.type == QLatin1String("checkbox") ? QVariant(false)
                                                                                     : QVariant(QString()));
        }
        m_rows.push_back(row);
    }
    endResetModel();
}

void BlockListModel::setMessageId(const QString &id)
{
    if (id == m_messageId)
        return;
    m_messageId = id;
    Q_EMIT messageIdChanged();
}

void BlockListModel::setCurrentUserId(const QString &id)
{
    if (id == m_currentUserId)
        return;
    m_currentUserId = id;
    Q_EMIT currentUserIdChanged();
    // Of the roles, only a form's visibility depends on the user, so only that one is announced.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {FormVisibleRole});
}

void BlockListModel::setInteractive(bool interactive)
{
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    Q_EMIT interactiveChanged();
}

void BlockListModel::changed(int row)
{
    Q_EMIT dataChanged(index(row), index(row));
}

void BlockListModel::clickAction(int rowIndex, const QString &actionId)
{
    if (!validRow(rowIndex))
        return;
    Row &row = m_rows[size_t(rowIndex)];
    const QString blockId = row.block.blockId();
    // The answered flag covers the whole row, not one button: after "add" on an invite, a click on
    // "dismiss" is ignored. Without a block id there is nothing to answer under.
    if (row.block.type != actionsType || !m_interactive || blockId.isEmpty() || row.answered)
        return;
    row.busyAction = actionId;
    row.answered = true; // stays so: the owner removes the message once the server accepts
    changed(rowIndex);
    // Comes last because a handler may set new blocks, which replaces the rows and leaves the row
    // reference dangling. The block id is a copy for the same reason.
    Q_EMIT interactionRequested(m_messageId, blockId, actionId, QVariant());
}

void BlockListModel::setFieldValue(int rowIndex, const QString &key, const QVariant &value)
{
    if (!validRow(rowIndex))
        return;
    Row &row = m_rows[size_t(rowIndex)];
    if (row.block.type != formType || row.answered)
        return;
    row.values.insert(key, value);
    // The field's error goes at the first edit and comes back only if a later submission finds the
    // field empty.
    row.errors.remove(key);
    changed(rowIndex);
}

bool BlockListModel::submitForm(int rowIndex)
{
    if (!validRow(rowIndex))
        return false;
    Row &row = m_rows[size_t(rowIndex)];
    const QString blockId = row.block.blockId();
    if (row.block.type != formType || !m_interactive || blockId.isEmpty() || row.answered)
        return false;
    // Each attempt checks all the fields afresh, so every empty required field is marked at once
    // and not just the first.
    row.errors.clear();
    for (const FormField &field : row.block.formFields()) {
        if (field.required && isEmptyValue(row.values.value(field.key)))
            row.errors.insert(field.key, qtTrId("common.fieldRequired"));
    }
    if (!row.errors.isEmpty()) {
        changed(rowIndex);
        return false;
    }
    // Set before the signal goes out, so a second submission is refused and setFieldValue() can no
    // longer alter the values.
    row.answered = true;
    changed(rowIndex);
    Q_EMIT interactionRequested(m_messageId, blockId, QStringLiteral("submit"), row.values);
    return true;
}

void BlockListModel::toggleOpen(int rowIndex)
{
    if (!validRow(rowIndex))
        return;
    // Opening and closing is local to the view, so it works on answered rows and when the model
    // isn't interactive.
    m_rows[size_t(rowIndex)].open = !m_rows[size_t(rowIndex)].open;
    changed(rowIndex);
}

int BlockListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariantList BlockListModel::items(const Row &row) const
{
    QVariantList out;
    // An invite's two buttons are made here rather than read from the block. Their action ids are
    // fixed, and clickAction() stores the clicked one in busyAction, which marks that button as
    // busy.
    if (row.invitedActor) {
        const QString icon = QStringLiteral("user-plus");
        out.append(QVariantMap{{"text", qtTrId("common.addThemToChannel")},
                               {"actionId", "add"},
                               {"tone", "secondary"},
                               {"icon", icon},
                               {"busy", row.busyAction == QLatin1String("add")}});
        out.append(QVariantMap{{"text", qtTrId("common.doNothing")},
                               {"actionId", "dismiss"},
                               {"tone", "secondary"},
                               {"icon", QString()},
                               {"busy", row.busyAction == QLatin1String("dismiss")}});
        return out;
    }
    const bool actions = row.block.type == actionsType;
    for (const BlockElement &e : row.block.elements()) {
        // Rows that aren't actions give only an icon and a text; an icon not in the context list
        // comes out empty.
        if (!actions) {
            out.append(QVariantMap{{"icon", knownIcon(e.icon, contextIcons)}, {"text", e.text}});
            continue;
        }
        // A style other than primary or danger, a missing one included, falls back to secondary.
        const QString tone = e.style == QLatin1String("primary")  ? QStringLiteral("primary")
                             : e.style == QLatin1String("danger") ? QStringLiteral("danger")
                                                                  : QStringLiteral("secondary");
        // Busy also asks for an answered row, because busyAction starts empty and would otherwise
        // match an element whose action id is empty.
        out.append(QVariantMap{{"text", e.text},
                               {"actionId", e.actionId},
                               {"tone", tone},
                               {"icon", e.icon == QLatin1String("user-plus") ? e.icon : QString()},
                               {"busy", row.answered && row.busyAction == e.actionId}});
    }
    return out;
}

QVariantList BlockListModel::formFields(const Row &row) const
{
    static const QStringList types = {QStringLiteral("text"), QStringLiteral("textarea"),
                                      QStringLiteral("select"), QStringLiteral("checkbox"),
                                      QStringLiteral("date")};
    QVariantList out;
    for (const FormField &field : row.block.formFields()) {
        QVariantList options;
        for (const BlockOption &option : field.options)
            options.append(QVariantMap{{"value", option.value}, {"label", option.label}});
        // An unlisted type is shown as a plain text input, which suits the empty string that
        // rebuild() gave the field.
        out.append(QVariantMap{{"key", field.key},
                               {"label", field.label},
                               {"type", types.contains(field.type) ? field.type : QStringLiteral("text")},
                               {"placeholder", field.placeholder},
                               {"required", field.required},
                               {"options", options},
                               {"value", row.values.value(field.key)},
                               {"error", row.errors.value(field.key).toString()}});
    }
    return out;
}

QVariant BlockListModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row number is within m_rows, so it can be used as an index directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const MessageBlock &block = row.block;
    switch (role) {
    case TypeRole:
        return block.type;
    case BlockIdRole:
        return block.blockId();
    case TextRole:
        // An invite row has no text of its own, so this comes before the block's text is looked
        // at.
        if (row.invitedActor)
            return sectionMarkup(inviteSentence(*row.invitedActor));
        // Only sections carry markup; asterisks in the text of other blocks are passed on as they
        // are.
        return block.type == sectionType ? sectionMarkup(block.text()) : block.text();
    case IconRole:
        return knownIcon(block.icon(), sectionIcons);
    case FieldsRole:
        return block.sectionFields();
    case ItemsRole:
        return items(row);
    case ProgressTextRole:
        return percentText(block.done(), block.total());
    case ProgressRole:
        // Taken from the rounded percentage so that it agrees with the progress text: 1 of 3 gives
        // 0.33 beside "33%".
        return percent(block.done(), block.total()) / 100.0;
    case TitleRole:
        return block.title();
    case ContentRole:
        return block.content();
    case OpenRole:
        return row.open;
    case DisabledRole:
        return row.answered;
    case FormFieldsRole:
        return formFields(row);
    case SubmitLabelRole: {
        // Both spellings of the key are accepted, the one with the underscore first; the
        // translated default is used when neither gives a text.
        QString label = block.json.value(QLatin1String("submit_label")).toString();
        if (label.isEmpty())
            label = block.json.value(QLatin1String("submitLabel")).toString();
        return label.isEmpty() ? qtTrId("common.submit") : label;
    }
    case FormVisibleRole: {
        const QString visibleTo = block.visibleTo();
        // Hidden only when both ids are known and differ: a form for "u1" is hidden from "u2" but
        // shown while the current user is empty.
        return visibleTo.isEmpty() || m_currentUserId.isEmpty() || visibleTo == m_currentUserId;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> BlockListModel::roleNames() const
{
    // These are the names QML delegates use; a new role needs an entry here as well as a case in
    // data().
    return {{TypeRole, "type"},
            {BlockIdRole, "blockId"},
            {TextRole, "text"},
            {IconRole, "icon"},
            {FieldsRole, "fields"},
            {ItemsRole, "items"},
            {ProgressTextRole, "progressText"},
            {ProgressRole, "progress"},
            {TitleRole, "title"},
            {ContentRole, "content"},
            {OpenRole, "open"},
            {DisabledRole, "disabled"},
            {FormFieldsRole, "formFields"},
            {SubmitLabelRole, "submitLabel"},
            {FormVisibleRole, "formVisible"}};
}

} // namespace calvex
