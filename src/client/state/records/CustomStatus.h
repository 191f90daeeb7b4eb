#pragma once

#include <QJsonObject>
#include <QString>

namespace calvex {

// A custom status: an emoji and a text, either of them may be empty; neither means no status.
// An absent or null key reads as an empty text.
struct CustomStatus
{
    QString emoji;
    QString text;

    static CustomStatus fromJson(const QJsonObject &json);
    // Empty parts are left out.
    QJsonObject toJson() const;
    bool isEmpty() const { return emoji.isEmpty() && text.isEmpty(); }
    bool operator==(const CustomStatus &) const = default;
};

} // namespace calvex
