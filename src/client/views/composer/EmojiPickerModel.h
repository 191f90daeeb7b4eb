#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace calvex::composer {

// The composer's emoji panel: 48 emoji in a fixed order, 24 of them named; a search keeps the
// named ones whose name holds the search text.
class EmojiPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // {emoji, name} in order.
    Q_PROPERTY(QVariantList emoji READ emoji NOTIFY searchChanged)

public:
    using QObject::QObject;

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QVariantList emoji() const;

Q_SIGNALS:
    void searchChanged();

private:
    QString m_search;
};

} // namespace calvex::composer
