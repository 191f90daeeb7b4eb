#include "client/realtime/cable/CableMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace calvex {

const QJsonValue &CableMessage::value() const
{
    if (!m_value) {
        // A document is an object or an array: any other value is read as an array's item.
        const bool object = m_text.startsWith(u'{');
        QJsonParseError error{};
        const QJsonDocument doc =
            QJsonDocument::fromJson(object ? m_text.toUtf8() : '[' + m_text.toUtf8() + ']', &error);
        if (error.error != QJsonParseError::NoError)
            m_value = QJsonValue(QJsonValue::Undefined);
        else if (object)
            m_value = doc.object();
        else if (doc.array().size() == 1)
            m_value = doc.array().at(0);
        else
            m_value = QJsonValue(QJsonValue::Undefined);
    }
    return *m_value;
}

} // namespace calvex
