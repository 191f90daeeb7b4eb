#pragma once

#include "client/realtime/dispatch/RealtimeDispatch.h"

#include <QStringView>

#include <optional>

namespace calvex {

// A "new_message" event read straight from its JSON text, its message as a record: the live path of
// a busy channel skips building a QJsonDocument whose objects are slow to read back. nullopt for
// any other event and for any text the reader leaves to QJsonDocument; the caller then parses the
// text and applies the event as usual, with the same result.
std::optional<RealtimeEvent> readNewMessageEvent(QStringView text);

} // namespace calvex
