#pragma once

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <optional>

namespace calvex {

// Named values in the order the caller gives them. The server compares subscription identifiers
// as texts, so key order is part of an identifier and a sorted QJsonObject cannot be used.
using CableParams = QList<QPair<QString, QJsonValue>>;

// The compact JSON text of one value (a string comes out quoted and escaped).
QString cableJsonText(const QJsonValue &value);

// The JSON text of an object with `firstKey` = `firstValue` first, then `rest` in order, without
// spaces.
QString cableOrderedObject(const QString &firstKey, const QString &firstValue, const CableParams &rest);

// {"channel":<channel>,<params…>}: the identifier of a subscription, used as map key and sent as is.
QString cableIdentifier(const QString &channel, const CableParams &params = {});

// {"command":<command>,"identifier":<identifier>} for "subscribe" and "unsubscribe".
QString cableCommand(const QString &command, const QString &identifier);

// {"command":"message","identifier":<identifier>,"data":<{"action":<action>,<data…>} as text>}.
QString cablePerformCommand(const QString &identifier, const QString &action, const CableParams &data);

// The two fields of a subscription's message frame, {"identifier": "...", "message": ...}, found
// without parsing the message. nullopt for frames of the protocol itself (they carry a "type"),
// and for anything the text reader leaves to QJsonDocument.
struct CableMessageFrame
{
    QString identifier;
    // The message's text, a view into the frame. Only its brackets and quotes are known to match:
    // whoever reads it checks it.
    QStringView message;
};
std::optional<CableMessageFrame> readCableMessageFrame(QStringView frame);

} // namespace calvex
