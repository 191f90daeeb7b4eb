#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace calvex::cli {

// Writes the events `tail` applies as JSON lines on stdout, each once. A catch-up page re-delivers
// events that already came live, and a server may send a frame twice; an event whose channel and
// `seq` were printed before is therefore skipped. Events without a positive `seq` are printed as
// they come. The line is the event as received, with `channelId` added when it carries none, so
// that a tail of several channels can be told apart.
class TailPrinter
{
public:
    // True when the event was printed.
    bool print(const QString &channelId, const QJsonObject &event);
    // The highest seq printed for the channel (0 when none).
    qint64 highestSeq(const QString &channelId) const { return m_highest.value(channelId, 0); }

private:
    QHash<QString, QSet<qint64>> m_printed;
    QHash<QString, qint64> m_highest;
};

} // namespace calvex::cli
