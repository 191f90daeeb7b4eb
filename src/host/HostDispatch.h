#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace calvex {

class HostOperations;

// The command bridge by name, shared by every HostOperations implementation: checks the permission
// set, converts the JSON arguments (camelCase names, byte arrays as arrays of numbers), runs the
// typed operation and converts its result back. Refused or malformed calls throw HostError.
QCoro::Task<QJsonValue> invokeHostOperation(HostOperations &host, QString operation, QJsonObject arguments);

// Byte arrays travel as JSON arrays of numbers 0-255.
QJsonValue bytesToJson(const QByteArray &bytes);
QByteArray bytesFromJson(const QJsonValue &value);

} // namespace calvex
