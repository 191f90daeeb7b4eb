#pragma once

#include "ContentParts.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace calvex {

class ContentStyle;

// The parts of one message content, for a DelegateChooser on `kind`. Renderings come from the
// shared cache: a content shown twice is rendered once. `deleted` empties the model (the deleted
// message's text is the view's). `soleRun` is the markup of a content that is one paragraph of
// body text, chips and links included (what most messages are), so that a view can draw it with a
// single text run; it is empty for any other content.
//   MessageContentModel { content: message.content; deleted: message.isDeleted }
class MessageContentModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool deleted READ deleted WRITE setDeleted NOTIFY deletedChanged)
    Q_PROPERTY(int count READ count NOTIFY partsChanged)
    Q_PROPERTY(QString plainText READ plainText NOTIFY partsChanged)
    Q_PROPERTY(QString soleRun READ soleRun NOTIFY partsChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "text", "code", "quote", "table", "rule"
        MarkupRole,
        RichRole,
        HeadingLevelRole,
        TextRole, // the code of a code block; the part as plain text otherwise
        LanguageRole,
        LinksRole,
    };
    Q_ENUM(Role)

    explicit MessageContentModel(QObject *parent = nullptr);
    ~MessageContentModel() override;

    QString content() const { return m_content; }
    void setContent(const QString &content);
    bool deleted() const { return m_deleted; }
    void setDeleted(bool deleted);
    int count() const { return int(parts().size()); }
    QString plainText() const;
    QString soleRun() const;
    // The rendering shown (null while empty), for tests and for parts' owners.
    RenderedContentPtr rendered() const { return m_rendered; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

    static QString kindName(ContentPartKind kind);

Q_SIGNALS:
    void contentChanged();
    void deletedChanged();
    void partsChanged();

private:
    const std::vector<ContentPart> &parts() const;
    void rerender();

    QString m_content;
    bool m_deleted = false;
    bool m_complete = true;
    RenderedContentPtr m_rendered;
    // Rows the views know of: while the parts beyond those kept are removed, the old ones.
    int m_rows = 0;
    QPointer<ContentStyle> m_style;
};

} // namespace calvex
