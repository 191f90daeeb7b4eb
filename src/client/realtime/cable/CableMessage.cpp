#include "client/realtime/cable/CableMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace calvex {

const QJsonValue &CableMessage::value() const
{
    if (!m_value) {
        if (m_text.startsWith(u'{')) {
            m_value = QJsonDocument::fromJson(m_text.toUtf8()).object();
        } else {
            // A document is an object or an array: any other value is read as an array's item.
            m_value = QJsonDocument::fromJson('[' + m_text.toUtf8() + ']').array().at(0);
        }
    }
    return *m_value;
}

} // namespace calvex
