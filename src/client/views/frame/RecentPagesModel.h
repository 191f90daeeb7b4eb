#pragma once

#include "client/state/RecentPage.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace calvex {

// The recently visited pages of the workspace, most recent first, display-ready for the history
// menu: a fixed page shows the text of its label key, a channel its name.
class RecentPagesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the frame")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { UrlRole = Qt::UserRole + 1, LabelRole, TypeRole, IconRole, VisitedAtRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_pages.size()); }
    const std::vector<RecentPage> &pages() const { return m_pages; }
    // Puts `page` first, dropping an older entry of its url and anything beyond 20.
    void record(const RecentPage &page);
    void clear();
    // The labels read again (after a language switch).
    void retranslate();

    // The text a page's row shows.
    static QString labelText(const RecentPage &page);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<RecentPage> m_pages;
};

} // namespace calvex
