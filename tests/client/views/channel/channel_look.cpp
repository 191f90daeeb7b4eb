// Shows one channel of a devserver (started here, with the large seed) in a real window, as the
// channel view draws it, for looking at it and grabbing it under a display:
//   CALVEX_BIN_DIR=build/bin channel_look --channel flood [--panel members|pins] [--hover N]
//                [--picker] [--menu] [--fail] [--scroll PX] [--grab out.png]
// CALVEX_COLOR_SCHEME=dark shows the dark set. The session is the seed's first user.

#include "channel/ChannelViewModel.h"

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"
#include "client/i18n/TextCatalogue.h"
#include "client/realtime/cable/CableTransport.h"
#include "client/state/ActivityStore.h"
#include "client/state/ChannelStore.h"
#include "client/state/PresenceStore.h"
#include "support/DevServer.h"
#include "support/RunTask.h"

#include <QCommandLineParser>
#include <QFont>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Puts a whole client together in main(): server, API client, stores, live transport and a
// ChannelViewModel, with a QML ChannelView drawn over it. The options then act on the open window
// in a fixed order: panel, failed send, scroll, hover, grab. Between steps it waits with the event
// loop running, since loading, network replies and drawing all happen there. It ends with 1 when
// the server or the QML does not start, ends after a grab, and otherwise runs until the
// application quits.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

// Searches depth first and returns the first visible match, or null. isVisible() also counts
// hidden ancestors, so an item inside a hidden parent is not found. `from` must not be null.
QQuickItem *find(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    i18n::install();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    QCommandLineParser cli;
    // Options with a third string take a value and the others are switches. The picker and the
    // menu are opened inside the hover step, so they do nothing without --hover.
    cli.addOptions({{"channel", "channel name", "name"},
                    {"panel", "members or pins", "panel"},
                    {"hover", "hover the Nth newest message", "n"},
                    {"picker", "open the reaction picker of the hovered message"},
                    {"menu", "open the menu of the hovered message"},
                    {"fail", "send a message that fails"},
                    {"scroll", "scroll up by pixels", "px"},
                    {"grab", "save the window to a PNG and quit", "file"}});
    cli.process(app);

    // Signs in as the seed's first user through the devserver's OAuth flow.
    DevServer devserver({"--auto-approve", "--seed-large", "--sim-speed", "0"});
    if (!devserver.start()) {
        qCritical().noquote() << devserver.errorText();
        return 1;
    }
    const QString server = devserver.baseUrl().toString();
    const QString token = devserver.accessTokenFor();
    ApiClientOptions options;
    options.baseUrl = server;
    options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    ApiClient client(options);
    ApiResources api(&client);
    ChannelStore channels;
    PresenceStore presence;
    ActivityStore activity;
    const UserProfile me = runTask(api.me.profile());
    QString channelId;
    for (const Channel &c : runTask(api.channels.list())) {
        channels.addChannel(c);
        if (c.name == cli.value("channel"))
            channelId = c.id;
    }
    CableTransport transport;
    // Only the scheme's first letters change, so http becomes ws and https becomes wss. replace()
    // edits in place, hence the copy: `server` is needed unchanged for the fault request below.
    transport.open(QString(server).replace(QLatin1String("http"), QLatin1String("ws")) + "/cable", token);
    ChannelViewParts parts;
    parts.channels = &channels;
    parts.presence = &presence;
    parts.activity = &activity;
    parts.api = &api.channels;
    parts.currentUserId = me.id;
    parts.currentUserName = me.displayName.value_or(QString());
    parts.transport = &transport;
    parts.subscribeToChannel = [&transport](const QString &id) {
        return transport.subscribe(QStringLiteral("Calvex::ChannelStreamChannel"), {{"channel_id", id}});
    };
    // The view model works on the stores and the transport through pointers, and the subscribe
    // callback holds a reference to the transport. They are declared before it so that they are
    // destroyed after it.
    ChannelViewModel view(parts);
    view.setWindowFocused(true);
    view.setChannelId(channelId);

    QQuickWindow window;
    window.resize(1280, 800);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // `page` is a required property, so the item can only be created with its value given at once,
    // as createWithInitialProperties() does below. The URL serves as the base for relative paths
    // and as the name in error messages.
    component.setData("import QtQuick\nimport Calvex\nRectangle { color: Theme.window\n"
                      "  required property ChannelViewModel page\n"
                      "  ChannelView { anchors.fill: parent; page: parent.page } }\n",
                      QUrl(QStringLiteral("qrc:/Calvex/look/Look.qml")));
    auto *root = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{"page", QVariant::fromValue(&view)}}));
    if (!root) {
        qCritical().noquote() << component.errorString();
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    // The steps below need a laid-out list. The wait stops after 10 seconds at the latest, and the
    // timeline is tested for null before it is asked for its position.
    QTest::qWaitFor([&] { return !view.loading() && view.timeline() && view.timeline()->positioned(); },
                    10000);
    QTest::qWait(300);

    if (cli.isSet("panel"))
        view.setActivePanel(cli.value("panel"));
    // The fault is set for a single request, so its reply is awaited before the send: the message
    // then goes out with the fault already in place.
    if (cli.isSet("fail")) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(server + "/__devserver/faults/rest"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = nam.post(request, R"({"status":500,"count":1})");
        QTest::qWaitFor([&] { return reply->isFinished(); }, 5000);
        view.send(QStringLiteral("Je relance le déploiement dès que la CI est verte."));
        QTest::qWait(800);
    }
    // A smaller contentY is further up, so the pixels are subtracted. This comes before the hover,
    // or the message would move away from under the pointer.
    if (cli.isSet("scroll")) {
        QQuickItem *list = find(window.contentItem(), "message-list-view");
        list->setProperty("contentY", list->property("contentY").toReal() - cli.value("scroll").toDouble());
        QTest::qWait(300);
    }
    if (cli.isSet("hover")) {
        // Messages are held oldest first while the option counts from the newest: with 50 held, 0
        // gives index 49 and 3 gives index 46.
        const MessageList *held = channels.messages(channelId);
        const QString id = held->at(held->size() - 1 - cli.value("hover").toInt()).id;
        QQuickItem *item = find(window.contentItem(), "message-" + id);
        if (item) {
            const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseMove(&window, at.toPoint());
            QTest::qWait(200);
            // The picker wins when both switches are given. With neither, the opener is null and
            // the message is only hovered.
            const char *opener = cli.isSet("picker") ? "action-react"
                                 : cli.isSet("menu") ? "action-more"
                                                     : nullptr;
            if (QQuickItem *button = opener ? find(window.contentItem(), opener) : nullptr) {
                const QPointF b = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
                QTest::mouseClick(&window, Qt::LeftButton, {}, b.toPoint());
                QTest::qWait(300);
            }
        }
    }
    // The last step, so the picture shows what all the options before it did. Returning here skips
    // exec(), so the window does not stay open.
    if (cli.isSet("grab")) {
        QTest::qWait(500);
        window.grabWindow().save(cli.value("grab"));
        return 0;
    }
    return app.exec();
}
