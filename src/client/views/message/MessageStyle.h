#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStaticText>
#include <QString>

class QQmlEngine;

namespace calvex {

// What a message row draws its own chrome with (the avatar, the sender line, the markers, the
// hover highlight), read once from the interface's Theme and the catalogue for every row of every
// list: a row binds its data, never its colours, fonts or sizes. It follows the theme between light
// and dark and the language, and tells the rows to draw again.
class MessageStyle : public QObject
{
    Q_OBJECT

public:
    // The style of `engine`'s Theme, made on first use (null without an engine).
    static MessageStyle *forEngine(QQmlEngine *engine);

    struct Values
    {
        // Sizes, in pixels.
        int inset = 16;  // the row's left and right margin
        int avatar = 36; // the avatar's side
        int avatarRadius = 6;
        int gap = 12;     // between the avatar column and the text column
        int lineGap = 8;  // between the name and the time
        int stackGap = 2; // between the pieces of the text column
        int iconGap = 4;  // between a marker's icon and its text
        int iconSize = 14;
        int dot = 10; // the presence dot
        int dotRing = 2;
        int dotOverhang = 2;
        int ringWidth = 2; // the keyboard focus ring
        int restDelay = 100;
        int entryDuration = 140;
        int entryRise = 3;
        QFont name;
        QFont small; // the time and the pinned marker
        QFont initial;
        QFont icon;       // the avatar's robot
        QFont markerIcon; // the pinned marker's pin
        QColor text, accentText, subtle, onAccent, accent, avatarGround, warning, warningText;
        QColor surface, online, away, agentPresence, offline, highlight, focusRing;
        QString robotGlyph, pinGlyph;
        QString edited, pinned;
        // Measures of the fonts above, taken once: a line's height as a text item gives it, whole
        // pixels, and where its baseline sits.
        QFontMetricsF nameMetrics{QFont()};
        QFontMetricsF smallMetrics{QFont()};
        qreal nameHeight = 0;
        qreal smallHeight = 0;
        qreal markerHeight = 0; // the pinned marker's line, icon and text
        qreal pinnedWidth = 0;  // the pinned marker's text
    };

    const Values &values() const { return m_values; }
    // The avatar square with its presence dot, for `dpr` device pixels a pixel: drawn once for
    // each look and shared by every row that shows it (a list has a few senders and four states).
    QImage avatar(const QString &initial, bool agent, const QString &presence, qreal dpr) const;
    // `text` laid out in the name's face (or the small face), once for every row showing it:
    // names and times repeat all through a channel.
    QStaticText nameText(const QString &text) const { return laidOut(m_names, text, m_values.name); }
    QStaticText smallText(const QString &text) const { return laidOut(m_smalls, text, m_values.small); }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void refresh();

private:
    MessageStyle(QObject *theme, QQmlEngine *engine);
    void read();
    static QStaticText laidOut(QHash<QString, QStaticText> &cache, const QString &text, const QFont &font);

    QPointer<QObject> m_theme;
    Values m_values;
    mutable QHash<QString, QImage> m_avatars;
    mutable QHash<QString, QStaticText> m_names;
    mutable QHash<QString, QStaticText> m_smalls;
};

} // namespace calvex
