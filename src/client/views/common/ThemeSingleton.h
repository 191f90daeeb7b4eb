#pragma once

class QObject;
class QQmlEngine;

namespace calvex {

// The instance of the module's Theme singleton in `engine`, for C++ that draws with its tokens
// (its colours, type sizes and faces, and `dark`). Null, with a warning naming `area`, when the
// Theme cannot be made in that engine.
QObject *themeSingleton(QQmlEngine *engine, const char *area);

} // namespace calvex
