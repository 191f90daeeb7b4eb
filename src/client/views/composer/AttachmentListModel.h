#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>

#include <optional>
#include <vector>

namespace calvex::composer {

// One pending attachment of the composer's tray.
struct AttachmentEntry
{
    QString id; // "upload-<ms>-<random base 36>" or "doc-<document id>"
    QString name;
    QString type;     // "upload" or "existing"
    QString filePath; // uploads only
    std::optional<qint64> size;
    QString contentType;
    bool uploading = false;
    int progress = 0;
    QString attachableId; // existing entries: the document id sent with the message
    // The last upload of this file failed; the tray offers to try again.
    bool failed = false;
};

// What a tray chip shows of a size: nothing for an unknown or zero size.
QString traySize(std::optional<qint64> size);

// The tray's entries in insertion order.
class AttachmentListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the composer's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        IconRole,
        SizeTextRole,
        UploadingRole,
        ProgressRole,
        FailedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const std::vector<AttachmentEntry> &entries() const { return m_entries; }
    void append(std::vector<AttachmentEntry> entries);
    // Drops every entry with this tray id.
    void remove(const QString &id);
    void clear();
    // Changes the entry at `row` and tells the views.
    void update(int row, const std::function<void(AttachmentEntry &)> &change);
    int rowOf(const QString &id) const;

Q_SIGNALS:
    void countChanged();

private:
    std::vector<AttachmentEntry> m_entries;
};

} // namespace calvex::composer
