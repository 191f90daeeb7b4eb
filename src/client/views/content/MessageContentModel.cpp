/*
 * Presents one message content as a list of typed parts. A change of content, deletion or palette
 * leads to rerender(), which takes a rendering from the shared cache, compares its part kinds with
 * those shown and tells the views the fewest row changes at the tail. Everything read from the
 * model comes from m_rendered, except the row count, which m_rows tracks separately while rows are
 * being removed and inserted.
 */
#include "MessageContentModel.h"

#include "ContentCache.h"
#include "ContentStyle.h"

#include <QQmlEngine>

#include <algorithm>

namespace calvex {

namespace {

// Lets parts() return a reference even when there is no rendering.
const std::vector<ContentPart> noParts;

} // namespace

MessageContentModel::MessageContentModel(QObject *parent) : QAbstractListModel(parent) {}

MessageContentModel::~MessageContentModel() = default;

QString MessageContentModel::kindName(ContentPartKind kind)
{
    switch (kind) {
    case ContentPartKind::Text:
        return QStringLiteral("text");
    case ContentPartKind::Code:
        return QStringLiteral("code");
    case ContentPartKind::Quote:
        return QStringLiteral("quote");
    case ContentPartKind::Table:
        return QStringLiteral("table");
    case ContentPartKind::Rule:
        return QStringLiteral("rule");
    }
    // Reached only by a value outside the enumeration, as each listed kind returns above.
    return {};
}

void MessageContentModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
    rerender();
}

void MessageContentModel::setDeleted(bool deleted)
{
    if (deleted == m_deleted)
        return;
    m_deleted = deleted;
    Q_EMIT deletedChanged();
    rerender();
}

void MessageContentModel::componentComplete()
{
    // Inside QML the theme decides the palette; the first rendering waits for every property.
    m_style = ContentStyle::forEngine(qmlEngine(this));
    if (m_style)
        connect(m_style, &ContentStyle::paletteChanged, this, &MessageContentModel::rerender);
    // Set before the call, since rerender() does nothing until it is true. Outside QML classBegin
    // is not called, so it stays true and setters render at once.
    m_complete = true;
    rerender();
}

void MessageContentModel::rerender()
{
    if (!m_complete)
        return;
    RenderedContentPtr next;
    if (!m_deleted && !m_content.isEmpty())
        next = ContentCache::shared().render(m_content);
    // Two null renderings are equal too, so editing the content of a deleted message signals no
    // part change.
    if (next == m_rendered)
        return;
    // A delegate shown again for another message (a list reusing its rows) mostly gets a content
    // of a like shape: the leading parts of the same kinds take the new values in place, and only
    // the parts beyond them are removed or made, as each kind has a delegate of its own.
    const std::vector<ContentPart> &before = parts();
    const std::vector<ContentPart> &after = next ? next->parts : noParts;
    const auto differ =
        std::mismatch(before.begin(), before.end(), after.begin(), after.end(),
                      [](const ContentPart &a, const ContentPart &b) { return a.kind == b.kind; });
    // Taken while the old rendering is still held, because `before` refers into it. For example,
    // text, code, rule becoming text, code, table, text keeps 2: row 2 is removed, rows 0 to 1 are
    // announced as changed and rows 2 to 3 are inserted.
    const int kept = int(differ.first - before.begin());
    const int afterCount = int(after.size());
    if (m_rows > kept) {
        beginRemoveRows({}, kept, m_rows - 1);
        m_rows = kept;
        endRemoveRows();
    }
    // Swapped between removal and insertion, when m_rows equals the kept count and both renderings
    // have that many parts, so no valid row ever points past the end of parts(). `after` stays
    // usable, as m_rendered now holds what it refers to.
    m_rendered = std::move(next);
    if (kept > 0)
        Q_EMIT dataChanged(index(0), index(kept - 1));
    if (afterCount > kept) {
        beginInsertRows({}, kept, afterCount - 1);
        m_rows = afterCount;
        endInsertRows();
    }
    Q_EMIT partsChanged();
}

const std::vector<ContentPart> &MessageContentModel::parts() const
{
    return m_rendered ? m_rendered->parts : noParts;
}

QString MessageContentModel::plainText() const
{
    return m_rendered ? m_rendered->plainText() : QString();
}

QString MessageContentModel::soleRun() const
{
    const std::vector<ContentPart> &all = parts();
    // A single heading is refused as well, since the bare markup would not tell its level.
    if (all.size() != 1 || all.front().kind != ContentPartKind::Text || all.front().headingLevel != 0)
        return {};
    return all.front().markup;
}

int MessageContentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant MessageContentModel::data(const QModelIndex &index, int role) const
{
    // Checked against rowCount, hence m_rows, which keeps the subscript below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContentPart &part = parts()[size_t(index.row())];
    switch (role) {
    case KindRole:
        return kindName(part.kind);
    case MarkupRole:
        return part.markup;
    case RichRole:
        return part.rich;
    case HeadingLevelRole:
        return int(part.headingLevel);
    case TextRole:
        return part.text;
    case LanguageRole:
        return part.language;
    case LinksRole:
        return part.links;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageContentModel::roleNames() const
{
    return {{KindRole, "kind"},  {MarkupRole, "markup"},
            {RichRole, "rich"},  {HeadingLevelRole, "headingLevel"},
            {TextRole, "text"},  {LanguageRole, "language"},
            {LinksRole, "links"}};
}

} // namespace calvex
