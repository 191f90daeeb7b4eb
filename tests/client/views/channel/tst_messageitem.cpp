// One message row offscreen, as the list makes it: the pieces a message shows are there in the
// same frame as the data that asks for them (the list lays rows out by their heights at once),
// the chrome draws the avatar and presence where it says, the actions wait for the pointer to
// rest, and a new arrival comes in while a snapshot message shows at once.

#include "support/QuickFixture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>
#include <functional>

Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using calvex::test::QuickFixture;

namespace {

// A person's first message of a group, with nothing optional, under a stand-in for the list.
const QByteArray kRow =
    "import QtQuick\n"
    "import Calvex\n"
    "Item {\n"
    "    id: root\n"
    "    readonly property color ground: Theme.messageAvatarGround\n"
    "    readonly property color agentGround: Theme.accent\n"
    "    readonly property color online: Theme.online\n"
    "    readonly property color surface: Theme.surface\n"
    "    readonly property color focusRing: Theme.focusRing\n"
    "    property alias message: m\n"
    "    Rectangle { anchors.fill: parent; color: Theme.surface }\n"
    "    MessageItem {\n"
    "        id: m\n"
    "        y: 60\n"
    "        width: root.width\n"
    "        index: 0; messageId: \"m1\"; senderId: \"u1\"; senderName: \"Claire Martin\"\n"
    "        senderInitial: \"C\"; content: \"Bonjour à tous\"; time: \"10:04\"\n"
    "        isSystem: false; isAgent: false; isOwn: true; isDeleted: false; isEdited: false\n"
    "        isPinned: false; sendStatus: \"\"; reactions: []; attachments: []; blocks: []\n"
    "        visibleOnlyToYou: false; replyText: \"\"; presence: \"online\"\n"
    "        animateEntry: false; firstInGroup: true; dayHeading: \"\"; dividerAbove: false\n"
    "        hidden: false\n"
    "    }\n"
    "}\n";

struct Row
{
    Row()
    {
        root = ui.loadQml(kRow);
        message = root ? root->property("message").value<QQuickItem *>() : nullptr;
    }
    QQuickItem *find(const QString &name) const { return ui.find(name); }
    QQuickItem *chrome() const { return find(QStringLiteral("message-chrome")); }
    QColor rootColour(const char *name) const { return root->property(name).value<QColor>(); }
    // The colour drawn at a point of the chrome.
    QColor pixelOfChrome(QPointF at)
    {
        const QImage frame = ui.grab();
        return frame.pixelColor(chrome()->mapToScene(at).toPoint());
    }

    QuickFixture ui{{700, 400}};
    QQuickItem *root = nullptr;
    QQuickItem *message = nullptr;
};

QVariant json(const QJsonArray &array)
{
    return array.toVariantList();
}

// What the window does before it draws a frame, and nothing else: every item under `item` lays
// itself out (the positioners do it then), deepest first, until none moves. No event is handled,
// so a piece made later (a queued call, a timer) is not there yet.
void polishUnder(QQuickItem *item)
{
    for (int pass = 0; pass < 4; ++pass) {
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems())
                visit(child);
            at->ensurePolished();
        };
        visit(item);
    }
}

} // namespace

class TestMessageItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void piecesFollowTheDataInTheSameFrame_data();
    void piecesFollowTheDataInTheSameFrame();
    void chromeDrawsAvatarAndPresence_data();
    void chromeDrawsAvatarAndPresence();
    void actionsWaitForTheRestingPointer();
    void onlyANewArrivalComesIn();
};

void TestMessageItem::piecesFollowTheDataInTheSameFrame_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QVariant>("value");
    // The piece that shows it, or empty for what the chrome draws.
    QTest::addColumn<QString>("piece");

    QTest::newRow("pinned") << "isPinned" << QVariant(true) << QString();
    QTest::newRow("failed") << "sendStatus" << QVariant("failed") << "retry-send";
    QTest::newRow("reactions") << "reactions"
                               << json({QJsonObject{{"emoji", "👍"}, {"count", 2}, {"mine", true}}})
                               << "reaction-👍";
    QTest::newRow("files") << "attachments"
                           << json({QJsonObject{
                                  {"name", "plan.pdf"}, {"contentType", "application/pdf"}, {"size", 2048}}})
                           << "attachment-tile";
    QTest::newRow("replies") << "replyText" << QVariant("2 réponses") << "message-replies";
    QTest::newRow("day heading") << "dayHeading" << QVariant("Aujourd'hui") << "message-day-heading";
    QTest::newRow("divider") << "dividerAbove" << QVariant(true) << "message-divider";
    QTest::newRow("system") << "isSystem" << QVariant(true) << "message-system";
}

void TestMessageItem::piecesFollowTheDataInTheSameFrame()
{
    QFETCH(QString, role);
    QFETCH(QVariant, value);
    QFETCH(QString, piece);
    Row r;
    QVERIFY2(r.message, qPrintable(r.ui.errors()));
    QVERIFY(r.ui.waitForFrame());
    const qreal plain = r.message->height();
    QVERIFY(plain > 0);
    const QVariant was = r.message->property(role.toUtf8());
    if (!piece.isEmpty())
        QVERIFY(!r.find(piece));

    // No event in between: the list lays rows out by their heights in the frame the data changed.
    QVERIFY(r.message->setProperty(role.toUtf8(), value));
    polishUnder(r.message);
    if (role == QLatin1String("isSystem"))
        QVERIFY(r.message->height() != plain);
    else
        QVERIFY2(r.message->height() > plain, qPrintable(QString::number(r.message->height())));
    if (!piece.isEmpty())
        QVERIFY2(r.find(piece), qPrintable(piece));
    QVERIFY(r.ui.waitForFrame());
    if (!piece.isEmpty())
        QVERIFY(QuickFixture::visibleOnScreen(r.find(piece)));

    // The same row given its plain message again, as a reused row is.
    QVERIFY(r.message->setProperty(role.toUtf8(), was));
    polishUnder(r.message);
    QCOMPARE(r.message->height(), plain);
    QVERIFY(r.ui.waitForFrame());
    if (!piece.isEmpty())
        QVERIFY(!QuickFixture::visibleOnScreen(r.find(piece)));
    // The row's own QML runs without a warning (the shell the tiles read is not there here).
    const QStringList own = r.ui.warnings().filter(QStringLiteral("/message/"));
    QVERIFY2(own.isEmpty(), qPrintable(own.join(QLatin1Char('\n'))));
}

void TestMessageItem::chromeDrawsAvatarAndPresence_data()
{
    QTest::addColumn<bool>("agent");
    QTest::addColumn<bool>("first");
    QTest::newRow("person") << false << true;
    QTest::newRow("agent") << true << true;
    QTest::newRow("grouped") << false << false;
}

void TestMessageItem::chromeDrawsAvatarAndPresence()
{
    QFETCH(bool, agent);
    QFETCH(bool, first);
    Row r;
    QVERIFY2(r.message, qPrintable(r.ui.errors()));
    r.message->setProperty("isAgent", agent);
    r.message->setProperty("firstInGroup", first);
    QQuickItem *chrome = r.chrome();
    QVERIFY(chrome);
    const QRectF avatar = chrome->property("avatarRect").toRectF();
    const qreal side = 36;
    // The avatar's top middle (above its letter or robot) and the presence dot at its corner.
    const QPointF ground(side / 2, 2);
    const QPointF dot(side - 3, side - 3);
    if (!first) {
        QVERIFY(avatar.isEmpty());
        QCOMPARE(chrome->property("headerHeight").toReal(), 0.0);
        QCOMPARE(r.pixelOfChrome(ground), r.rootColour("surface"));
        return;
    }
    QCOMPARE(avatar, QRectF(0, 0, side, side));
    QVERIFY(chrome->property("headerHeight").toReal() > 0);
    QCOMPARE(r.pixelOfChrome(ground), r.rootColour(agent ? "agentGround" : "ground"));
    QCOMPARE(r.pixelOfChrome(dot), r.rootColour("online"));

    // The avatar opens the person's card; an agent has none.
    QVERIFY(r.ui.click(chrome, {}, Qt::LeftButton, avatar.center()));
    QObject *card = r.message->property("profileCard").value<QObject *>();
    QCOMPARE(card != nullptr, !agent);
    if (!card)
        return;
    QTRY_VERIFY(card->property("opened").toBool());
    // The card stands behind all it shows (a template popup left unsized was 0 high).
    auto *content = card->property("contentItem").value<QQuickItem *>();
    QVERIFY(content && content->implicitHeight() > side);
    QVERIFY(card->property("height").toReal() >= content->implicitHeight());
}

void TestMessageItem::actionsWaitForTheRestingPointer()
{
    Row r;
    QVERIFY2(r.message, qPrintable(r.ui.errors()));
    r.message->setProperty("firstInGroup", false);
    QQuickItem *chrome = r.chrome();

    // Onto the message: nothing at once, then the toolbar and the grouped message's time.
    QVERIFY(r.ui.hover(QStringLiteral("message-m1")));
    QTRY_VERIFY(r.message->property("hovered").toBool());
    QVERIFY(!r.find(QStringLiteral("hover-toolbar")));
    QVERIFY(!chrome->property("timeShown").toBool());
    QTRY_VERIFY(r.ui.shown(QStringLiteral("hover-toolbar")));
    QVERIFY(chrome->property("timeShown").toBool());
    QVERIFY(r.ui.waitForFrame());
    QVERIFY(chrome->width() >= 36 && chrome->height() > 0);

    // Off it: both go, and the next visit waits again.
    QTest::mouseMove(r.ui.window(), QPoint(5, 5));
    QTRY_VERIFY(!r.message->property("hovered").toBool());
    QVERIFY(!r.ui.shown(QStringLiteral("hover-toolbar")));
    QVERIFY(!chrome->property("timeShown").toBool());

    // The keyboard's focused message shows its actions at once, inside its focus ring.
    r.message->setProperty("current", true);
    QVERIFY(r.ui.shown(QStringLiteral("hover-toolbar")));
    const QImage ringed = r.ui.grab();
    const QPoint edge = r.message->mapToScene(QPointF(0, r.message->height() / 2)).toPoint();
    QCOMPARE(ringed.pixelColor(edge), r.rootColour("focusRing"));
    r.message->setProperty("current", false);

    // A right click opens the menu; a deleted message offers none.
    r.ui.click(r.message, {}, Qt::RightButton);
    QVERIFY(r.message->property("menuOpen").toBool());
    r.message->setProperty("menuOpen", false);
    r.message->setProperty("isDeleted", true);
    r.ui.click(r.message, {}, Qt::RightButton);
    QVERIFY(!r.message->property("menuOpen").toBool());
    QTest::qWait(200);
    QVERIFY(!r.ui.shown(QStringLiteral("hover-toolbar")));
}

void TestMessageItem::onlyANewArrivalComesIn()
{
    Row r;
    QVERIFY2(r.message, qPrintable(r.ui.errors()));
    // A snapshot message shows at once.
    QCOMPARE(r.message->property("arrival").toReal(), 1.0);
    QMetaObject::invokeMethod(r.message, "startArrival", Q_ARG(bool, false));
    QCOMPARE(r.message->property("arrival").toReal(), 1.0);
    // A new one starts faded and comes in whole.
    QMetaObject::invokeMethod(r.message, "startArrival", Q_ARG(bool, true));
    QCOMPARE(r.message->property("arrival").toReal(), 0.0);
    QTRY_COMPARE(r.message->property("arrival").toReal(), 1.0);
}

QTEST_MAIN(TestMessageItem)
#include "tst_messageitem.moc"
