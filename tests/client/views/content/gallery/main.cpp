// The seeded workspace's messages as the channel shows their bodies: text with its chips, blocks,
// attachments (images with their previews from the seed's files). Ids are made from the seed's
// keys the way the devserver makes them stable: one per key.

#include "client/i18n/TextCatalogue.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QRegularExpression>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked plugin, so that "import Calvex" in the QML below can be
// resolved.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

namespace {

// Shapes the 32 hex digits of the MD5 hash as a UUID, in groups of 8-4-4-4-12. Digits 12 and 16,
// counted from 0, are dropped and replaced by a fixed 5 (the version) and 8 (the variant). The
// same key gives the same id each time, so a reference in the text and an attachment's id agree.
QString idOf(const QString &key)
{
    const QByteArray h = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(h.left(8) + '-' + h.mid(8, 4) + "-5" + h.mid(13, 3) + "-8" + h.mid(17, 3) +
                               '-' + h.mid(20, 12));
}

// Replaces each {{key}} with its id, searching again from the start after each replacement. The
// loop ends because a replacement removes four braces and an id brings none. A key with characters
// other than lower-case letters, digits and hyphens stays as it is.
QString withIds(QString text)
{
    static const QRegularExpression key(QStringLiteral(R"(\{\{([a-z0-9-]+)\}\})"));
    QRegularExpressionMatch m;
    while ((m = key.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), idOf(m.captured(1)));
    return text;
}

// Flattens the seed's channels into one list of messages, in file order, with each attachment key
// resolved to its document. A file that can't be read or parsed gives an empty object and so an
// empty list.
QVariantList seedMessages()
{
    QFile file(QStringLiteral(CALVEX_SEED_FILE));
    file.open(QIODevice::ReadOnly);
    // Ids go in before the JSON is parsed, so references are replaced in whichever field they
    // stand. This can't break the syntax, as an id has no quote or backslash. Bare keys, without
    // braces, are left alone and still serve for the lookups below.
    const QJsonObject seed =
        QJsonDocument::fromJson(withIds(QString::fromUtf8(file.readAll())).toUtf8()).object();
    QHash<QString, QJsonObject> documents;
    for (const QJsonValue &d : seed.value("documents").toArray())
        documents.insert(d.toObject().value("key").toString(), d.toObject());
    QHash<QString, QString> names;
    // Users and agents share one map from key to display name, so a sender of either kind is found
    // the same way; with equal keys the agent, inserted later, wins.
    for (const char *list : {"users", "agents"}) {
        for (const QJsonValue &u : seed.value(QLatin1String(list)).toArray())
            names.insert(u.toObject().value("key").toString(), u.toObject().value("displayName").toString());
    }
    const QString resources = QStringLiteral(CALVEX_SEED_RESOURCES "/");
    QVariantList out;
    for (const QJsonValue &c : seed.value("channels").toArray()) {
        for (const QJsonValue &mv : c.toObject().value("messages").toArray()) {
            const QJsonObject m = mv.toObject();
            QVariantList attachments;
            for (const QJsonValue &a : m.value("attachments").toArray()) {
                // An unknown key gives an empty object, so the attachment still appears, with
                // empty fields.
                const QJsonObject d = documents.value(a.toString());
                const QString resource = d.value("resource").toString();
                const QString preview = d.value("preview").toString();
                // With a resource, the url points to that file and the size is the file's. Without
                // one, the url is empty and the size is the byte count of the inline content in
                // UTF-8, so "é" counts as 2.
                attachments.append(QVariantMap{
                    {"name", d.value("name").toString()},
                    {"url",
                     resource.isEmpty() ? QString() : QUrl::fromLocalFile(resources + resource).toString()},
                    {"previewUrl",
                     preview.isEmpty() ? QString() : QUrl::fromLocalFile(resources + preview).toString()},
                    {"contentType", d.value("contentType").toString()},
                    {"size", resource.isEmpty() ? d.value("content").toString().toUtf8().size()
                                                : QFile(resources + resource).size()},
                    {"attachableId", idOf(a.toString())}});
            }
            // Falls back to the key itself when no user or agent has it.
            const QString sender = m.value("sender").toString();
            out.append(QVariantMap{{"channel", c.toObject().value("name").toString()},
                                   {"sender", names.value(sender, sender)},
                                   {"content", m.value("content").toString()},
                                   {"blocks", m.value("blocks").toArray().toVariantList()},
                                   {"attachments", attachments}});
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("preview"), QStringLiteral("Open the preview of attachment N."),
                       QStringLiteral("N")});
    options.addOption({QStringLiteral("from"), QStringLiteral("Start at message N."), QStringLiteral("N")});
    options.process(app);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    calvex::i18n::install();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Without --from the value is empty and toInt gives 0, which keeps the whole list. A start
    // past the end leaves no messages.
    const QVariantList messages = seedMessages().mid(options.value(QStringLiteral("from")).toInt());
    // Must come before loadData, because initial properties are applied while the root object is
    // created; Component.onCompleted then already sees them. previewIndex counts within the
    // messages left after --from, and -1 means no preview.
    engine.setInitialProperties(
        {{"messages", messages},
         {"previewIndex",
          options.isSet(QStringLiteral("preview")) ? options.value(QStringLiteral("preview")).toInt() : -1}});
    // The preview index runs over the attachments of the messages in turn: if the first message
    // has two and the second has one, index 2 opens the second message's. An index past the last
    // attachment leaves window.previewed null. That property alone drives the preview: startup and
    // the tiles set it, and a close request resets it to null.
    engine.loadData(R"~(
import QtQuick
import Calvex

Window {
    id: window

    property var messages: []
    property int previewIndex: -1
    property var previewed: null

    width: 1440
    height: 900
    visible: true
    color: Theme.window

    Component.onCompleted: {
        if (previewIndex < 0)
            return;
        let n = 0;
        for (const m of messages) {
            for (const a of m.attachments) {
                if (n++ === previewIndex)
                    previewed = a;
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: grid.height + 2 * Theme.space4

        Flow {
            id: grid

            x: Theme.space4
            y: Theme.space4
            width: parent.width - 2 * Theme.space4
            spacing: Theme.space3

            Repeater {
                model: window.messages

                Rectangle {
                    id: card

                    required property var modelData

                    width: (grid.width - 2 * grid.spacing) / 3
                    height: body.height + 2 * Theme.space3
                    radius: Theme.radiusLg
                    color: Theme.surface
                    border.color: Theme.border

                    Column {
                        id: body

                        x: Theme.space3
                        y: Theme.space3
                        width: parent.width - 2 * Theme.space3
                        spacing: Theme.space1

                        Text {
                            text: card.modelData.sender + "  ·  #" + card.modelData.channel
                            font.weight: Theme.weightBold
                            color: Theme.text
                        }
                        MessageContent {
                            width: parent.width
                            content: card.modelData.content
                        }
                        BlockList {
                            width: parent.width
                            blocks: card.modelData.blocks
                            messageId: "m"
                            currentUserId: ""
                            interactive: true
                        }
                        Flow {
                            width: parent.width
                            spacing: Theme.space2

                            Repeater {
                                model: card.modelData.attachments

                                AttachmentTile {
                                    required property var modelData

                                    attachment: modelData
                                    onPreview: file => window.previewed = file
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    AttachmentPreview {
        attachment: window.previewed
        onCloseRequested: window.previewed = null
    }
}
)~");
    // A load error leaves no root object; without this check the event loop would run with no
    // window to close.
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
