// The interface kit: the desktop's colour scheme over a private D-Bus, the icon names against the
// icon font, the avatar initials, and the popover and dialog frame driven by clicks and keys.

#include "common/DesktopAppearance.h"
#include "common/IconCatalogue.h"
#include "common/Initials.h"
#include "support/QuickFixture.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <tuple>

// The inline QML of the tests says `import Calvex`. That module is linked in statically, so its
// registration code has to be pulled in here by name, or the import would not be found at run
// time.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;
using calvex::test::QuickFixture;

namespace {

// The fake takes both this bus name and this object path, so a client that looks for the desktop's
// settings portal on the private bus reaches the fake instead.
constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";

} // namespace

// A desktop portal's settings interface, version 2 (ReadOne) or older (Read only, the value
// wrapped twice).
class FakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Handed out exactly as stored. Its type matters as much as its number: a `uint` and a text
    // cross D-Bus as different types, which is what the "not a number" rows rely on.
    QVariant scheme = uint(0);

public Q_SLOTS:
    // The value goes into a QDBusVariant, that one into a QVariant, and the result into a second
    // QDBusVariant. A reader that unwraps the reply once is left holding another QDBusVariant and
    // no number, so it has to unwrap twice.
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(valueOf(ns, key))));
    }

Q_SIGNALS:
    // Tests emit this on the object itself. ExportAllSignals in offer() is what carries the
    // emission onto the bus, so its name and argument types must stay those of the D-Bus
    // interface.
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

protected:
    QVariant valueOf(const QString &ns, const QString &key) const
    {
        // Both the namespace and the key must match, so a client that asks for something else does
        // not get the scheme by accident.
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return scheme;
        // Any other setting answers an empty text and no D-Bus error, so the call succeeds with a
        // value that is not a number.
        return QString();
    }
};

// Read is inherited and exported along with ReadOne, so this fake answers both calls while the
// base class answers Read alone. The value is the same from either one; ReadOne has one wrapper
// less.
class FakePortalSettingsV2 : public FakePortalSettings
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &ns, const QString &key) { return QDBusVariant(valueOf(ns, key)); }
};

// Qt Test runs the private slots in their order here, with initTestCase first and cleanupTestCase
// last, and fills the rows of a test from the slot of the same name ending in `_data`. The D-Bus
// tests share one daemon and its address, so each has to give the portal's name back before the
// next one offers its own fake. The other tests build a QuickFixture or call plain functions and
// need no bus.
class TestKit : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    // Written once by initTestCase from what the daemon prints; connect() is of no use before
    // that.
    QString m_address;
    // Counts up for the whole run and is never reset, so no connection name comes twice.
    int m_connections = 0;

    // Qt keeps connections by name and hands back the existing one when a name is used again. The
    // running number prevents that: the first scheme test gets `portal1` for the fake and
    // `client2` for the reader, two separate peers whose messages really cross the bus.
    QDBusConnection connect(const QString &role)
    {
        return QDBusConnection::connectToBus(m_address, role + QString::number(++m_connections));
    }
    // Offers `portal` on the private bus under the portal's name, on a connection of its own.
    QDBusConnection offer(FakePortalSettings *portal)
    {
        QDBusConnection bus = connect(QStringLiteral("portal"));
        // The object is registered before the name is claimed. The other way round, a client could
        // find the service and call it while there is still nothing at the path.
        bus.registerObject(QString::fromLatin1(kPortalPath), portal,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        bus.registerService(QString::fromLatin1(kPortalService));
        // The result is a handle to the named connection. The caller keeps it and passes it to
        // withdraw() at the end of the test.
        return bus;
    }
    // Undoes offer() in reverse order. A name still held by this connection could not be claimed
    // by the fake of the next test, because registerService neither queues nor replaces an owner.
    static void withdraw(QDBusConnection bus)
    {
        bus.unregisterService(QString::fromLatin1(kPortalService));
        bus.unregisterObject(QString::fromLatin1(kPortalPath));
        // Takes the connection out of Qt's table of names; the copies of the handle alone do not
        // keep it listed there.
        QDBusConnection::disconnectFromBus(bus.name());
    }
    // The spy is set up after the object was constructed, so this counts on the first answer being
    // reported from the event loop. A schemeRead emitted inside the constructor would be missed
    // and the wait would end with false after 5 s.
    static bool waitRead(DesktopAppearance &appearance)
    {
        QSignalSpy read(&appearance, &DesktopAppearance::schemeRead);
        return read.wait(5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // `--nofork` keeps the daemon as our own child, so that terminate() reaches it later.
        // `--print-address=1` makes it write its address to standard output, the only place the
        // tests learn it from.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is part of scripts/install-deps");
        // The first wait runs the event loop until a whole line is there, so that half an address
        // is not taken. Only when that fails after 5 s does the second, blocking wait get its
        // turn.
        QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 5000) || m_bus.waitForReadyRead(5000));
        // The line ends in a newline, which must not become part of the address.
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase()
    {
        // Asks the daemon to end and gives it up to 5 s. A QProcess destroyed while its program
        // still runs warns and kills it.
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void schemeIsReadFromEitherPortal_data()
    {
        QTest::addColumn<bool>("version2");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dark");
        // Two kinds of portal times five values make ten rows, so either way of reading has to
        // come to the same result for the same value.
        for (const bool v2 : {true, false}) {
            const char *which = v2 ? "ReadOne" : "Read";
            // The `uint` is spelled out because a plain `1` would be stored as an int and travel
            // as another D-Bus type.
            QTest::addRow("%s dark", which) << v2 << QVariant(uint(1)) << true;
            QTest::addRow("%s light", which) << v2 << QVariant(uint(2)) << false;
            QTest::addRow("%s no preference", which) << v2 << QVariant(uint(0)) << false;
            // Of the numbers tried, just 1 means dark; one the reader does not know, such as 7,
            // falls back to light like 0 does.
            QTest::addRow("%s unknown value", which) << v2 << QVariant(uint(7)) << false;
            // A text is no scheme even if it reads "dark", so the value's type has to be looked at
            // before its content.
            QTest::addRow("%s not a number", which) << v2 << QVariant(QStringLiteral("dark")) << false;
        }
    }
    void schemeIsReadFromEitherPortal()
    {
        QFETCH(bool, version2);
        QFETCH(QVariant, value);
        QFETCH(bool, dark);
        // The meta-object is found through a virtual call, so the newer fake still exports ReadOne
        // when it is offered through a pointer to the base class.
        std::unique_ptr<FakePortalSettings> portal(version2 ? new FakePortalSettingsV2
                                                            : new FakePortalSettings);
        // Set before the reader exists, since the first read takes whatever is stored at that
        // time.
        portal->scheme = value;
        QDBusConnection service = offer(portal.get());
        DesktopAppearance appearance(connect(QStringLiteral("client")));
        QVERIFY(waitRead(appearance));
        QCOMPARE(appearance.dark(), dark);
        withdraw(service);
    }

    void schemeFollowsTheDesktopLive()
    {
        FakePortalSettingsV2 portal;
        // Starts at light, so the later switch to 1 is a real change and has to be signalled.
        portal.scheme = uint(2);
        QDBusConnection service = offer(&portal);
        DesktopAppearance appearance(connect(QStringLiteral("client")));
        QVERIFY(waitRead(appearance));
        QVERIFY(!appearance.dark());

        // Made after the first read, so it counts changes that come from the portal's signals and
        // not the one the first read may cause.
        QSignalSpy changed(&appearance, &DesktopAppearance::darkChanged);
        // Another key of the same namespace, then the scheme itself.
        Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("accent-color"), QDBusVariant(uint(1)));
        Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("color-scheme"), QDBusVariant(uint(1)));
        QVERIFY(changed.wait(5000));
        // Two settings signals went out, but `dark` turned over once.
        QCOMPARE(changed.count(), 1);
        QVERIFY(appearance.dark());

        // 0 is "no preference", which counts as light. Going from 1 to 0 therefore has to signal a
        // change back.
        Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("color-scheme"), QDBusVariant(uint(0)));
        QVERIFY(changed.wait(5000));
        QVERIFY(!appearance.dark());
        withdraw(service);
    }

    void withoutPortalOrWithOverride()
    {
        {
            // No fake is offered at this point. schemeRead must come all the same, with `dark`
            // false, or code that waits for the first answer would wait in vain. The braces end
            // this object's life before the fake appears.
            DesktopAppearance appearance(connect(QStringLiteral("client")));
            QVERIFY(waitRead(appearance));
            QVERIFY(!appearance.dark());
        }
        FakePortalSettingsV2 portal;
        portal.scheme = uint(2);
        QDBusConnection service = offer(&portal);
        // The portal says 2, light, so a dark result can come from the second argument alone. It
        // is checked straight after construction, with no wait for a read: the override must hold
        // from the start.
        DesktopAppearance forced(connect(QStringLiteral("client")), QStringLiteral("dark"));
        QVERIFY(forced.dark());
        QSignalSpy changed(&forced, &DesktopAppearance::darkChanged);
        Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("color-scheme"), QDBusVariant(uint(2)));
        // Nothing is expected to happen, so there is no signal to wait for. The pause runs the
        // event loop to give the portal's signal time to arrive before the count is checked.
        QTest::qWait(100);
        QVERIFY(forced.dark());
        QCOMPARE(changed.count(), 0);
        withdraw(service);
    }

    // Each colour role of both sets is of its hue family (the colours are written as text, where a
    // byte in the wrong place turns a faint grey into a bright yellow); translucent colours are
    // neutral overlays; hover and pressed show, pressed more; the main texts read on the surfaces.
    void themeColoursKeepTheirRoles_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void themeColoursKeepTheirRoles()
    {
        QFETCH(QString, scheme);
        QuickFixture ui;
        // Theme and DesktopAppearance are reached from C++ through two properties of a root item,
        // since QML is where their names are known.
        QQuickItem *root = ui.loadQml("import QtQuick\nimport Calvex\n"
                                      "Item { readonly property QtObject theme: Theme\n"
                                      "  readonly property QtObject appearance: DesktopAppearance }\n");
        QVERIFY2(root, qPrintable(ui.errors()));
        QObject *theme = root->property("theme").value<QObject *>();
        QObject *appearance = root->property("appearance").value<QObject *>();
        QVERIFY(theme && appearance);
        // Choosing a scheme here must turn the theme at once: the next line compares without
        // letting the event loop run. It also frees the test from the scheme of the desktop it
        // runs on.
        appearance->setProperty("choice", scheme);
        QCOMPARE(theme->property("dark").toBool(), scheme == QLatin1String("dark"));
        // A name the theme does not have gives an invalid colour and no error. The isValid() check
        // below turns such a misspelt role into a failure.
        auto colour = [&](const char *name) { return theme->property(name).value<QColor>(); };

        // A negative `from` marks the neutral family, which is judged by its lack of colour and
        // has no hue range.
        struct Family
        {
            const char *name;
            int from, to; // hue range in degrees; from > to wraps through 0
            QList<const char *> roles;
        };
        // The ranges may overlap, so this does not sort colours into families. A hue of 225 fits
        // both indigo (224 to 255) and blue (200 to 226); what is checked is that each role stays
        // within its own range.
        const QList<Family> families{
            {"neutral", -1, -1, {"window",        "surface",      "surfaceMuted", "surfaceSunken",
                                 "sidebar",       "rail",         "raised",       "tooltip",
                                 "border",        "borderStrong", "separator",    "text",
                                 "textMuted",     "textSubtle",   "textDisabled", "textOnAccent",
                                 "textOnTooltip", "placeholder",  "hover",        "pressed",
                                 "backdrop",      "shadow",       "offline",      "codeBackground"}},
            {"indigo",
             224,
             255,
             {"accent", "accentHover", "accentPressed", "accentSubtle", "accentText", "selected", "focusRing",
              "link", "sidebarActivePreview"}},
            {"red", 345, 10, {"danger", "dangerHover", "dangerSubtle", "dangerText"}},
            {"amber", 20, 50, {"warning", "warningSubtle", "warningText"}},
            {"yellow", 40, 60, {"away", "favourite", "presenceAway"}},
            {"green", 120, 160, {"success", "successSubtle", "successText", "online"}},
            {"blue", 200, 226, {"info", "infoSubtle", "infoText", "agent", "presenceAgent"}},
            {"orange", 15, 35, {"orange"}},
            {"purple", 260, 285, {"purple"}},
            {"pink", 320, 340, {"pink", "codeText"}},
        };
        // The distance between the strongest and the weakest channel, from 0 for any grey to 1 for
        // a pure colour. With 8-bit channels, "at most 0.1" allows a distance of 25 (0.098) but
        // not 26, and "at least 0.04" asks for 11 (0.043), 10 being too little.
        auto chroma = [](const QColor &c) {
            return (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()})) /
                   255.0;
        };
        for (const Family &family : families) {
            for (const char *role : family.roles) {
                const QColor c = colour(role);
                const QString what = QStringLiteral("%1 %2 is %3, not %4")
                                         .arg(scheme, QLatin1String(role), c.name(QColor::HexArgb),
                                              QLatin1String(family.name));
                // A role that is fully transparent would show nothing, yet could still pass the
                // tests on its channels.
                QVERIFY2(c.isValid() && c.alpha() > 0, qPrintable(what));
                if (family.from < 0) {
                    // This finds a misplaced alpha byte. Qt reads eight digits as alpha first, so
                    // `#ffffff0f`, meant as a faint white, becomes the opaque colour ffff0f, whose
                    // chroma is (255 - 15) / 255 = 0.94.
                    QVERIFY2(chroma(c) <= 0.1, qPrintable(what));
                    continue;
                }
                // Degrees from 0 to 359, or -1 for a grey.
                const int hue = c.hslHue();
                // Red runs from 345 to 10, so there one bound is enough: 355 passes the first, 5
                // passes the second, and 200 passes neither.
                const bool inRange = family.from <= family.to ? hue >= family.from && hue <= family.to
                                                              : hue >= family.from || hue <= family.to;
                // The chroma test is needed beside the hue. A grey has hue -1, which would satisfy
                // red's `hue <= 10`.
                QVERIFY2(chroma(c) >= 0.04 && inRange, qPrintable(what));
            }
        }

        // Every colour of the theme, area tokens included: a translucent one is a neutral veil.
        const QMetaObject *meta = theme->metaObject();
        // Starting at the offset leaves out what the theme's class inherits. Going through the
        // meta-object means a colour added to the theme later is checked without being listed
        // here.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.metaType() != QMetaType::fromType<QColor>())
                continue;
            const QColor c = property.read(theme).value<QColor>();
            // Opaque and fully transparent colours are passed over; a strong colour is allowed in
            // the first, and the second shows nothing.
            if (c.alpha() > 0 && c.alpha() < 255)
                QVERIFY2(chroma(c) <= 0.1, qPrintable(QStringLiteral("%1 %2 is %3")
                                                          .arg(scheme, QLatin1String(property.name()),
                                                               c.name(QColor::HexArgb))));
        }
        QCOMPARE(colour("transparent").alpha(), 0);

        // Both veils are compared by alpha alone. Hover has to lie between 0.03 and 0.15, and
        // pressed above hover but no higher than 0.25, so neither vanishes nor hides what is below
        // it.
        const double hover = colour("hover").alphaF(), pressed = colour("pressed").alphaF();
        QVERIFY2(hover >= 0.03 && hover <= 0.15, qPrintable(colour("hover").name(QColor::HexArgb)));
        QVERIFY2(pressed > hover && pressed <= 0.25, qPrintable(colour("pressed").name(QColor::HexArgb)));
        // Over the light set the veils darken, over the dark set they lighten.
        QCOMPARE(colour("hover").lightness() > 127, scheme == QLatin1String("dark"));

        // Relative luminance as the web accessibility guidelines define it: each channel is made
        // linear, then weighted. The weights add up to 1, so black gives 0 and white gives 1.
        // Alpha plays no part, so the result describes opaque colours.
        auto luminance = [](const QColor &c) {
            auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // The ratio of the lighter to the darker, whichever of the two is the text, so one table
        // serves both schemes. It runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and
        // white.
        auto contrast = [&](const char *fore, const char *back) {
            const double a = luminance(colour(fore)), b = luminance(colour(back));
            return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        };
        // The third value is the least contrast asked for: 7 for main text, 4.5 for muted text and
        // selected rows.
        const QList<std::tuple<const char *, const char *, double>> pairs{
            {"text", "window", 7},
            {"text", "sidebar", 7},
            {"textMuted", "window", 4.5},
            {"textMuted", "sidebar", 4.5},
            {"selectedText", "selected", 4.5},
            {"textOnTooltip", "tooltip", 7},
        };
        for (const auto &[fore, back, least] : pairs)
            QVERIFY2(contrast(fore, back) >= least,
                     qPrintable(QStringLiteral("%1 %2 on %3: %4")
                                    .arg(scheme, QLatin1String(fore), QLatin1String(back))
                                    .arg(contrast(fore, back))));
    }

    void everyIconIsInTheIconFont()
    {
        // Qt silently picks another font when the wanted one is not installed. Without comparing
        // the family name, the glyph checks below would be made on that substitute.
        const QRawFont font = QRawFont::fromFont(QFont(IconCatalogue::fontFamily()));
        QVERIFY2(font.familyName() == IconCatalogue::fontFamily(),
                 "fonts-material-design-icons-iconfont is part of scripts/install-deps");
        const QStringList names = IconCatalogue::names();
        // With an empty or cut-down catalogue the loop would pass while checking little or
        // nothing.
        QVERIFY(names.size() > 40);
        for (const QString &name : names) {
            const QString glyph = IconCatalogue::glyph(name);
            // One UTF-16 unit means the glyph is a whole character, so at(0) below does not look
            // at half of a surrogate pair.
            QVERIFY2(glyph.size() == 1, qPrintable(name));
            QVERIFY2(font.supportsCharacter(glyph.at(0)), qPrintable(name));
        }
        // An unknown name gives an empty text, so a caller can tell it from a real glyph.
        QVERIFY(IconCatalogue::glyph(QStringLiteral("no-such-icon")).isEmpty());
    }

    void initials_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both names") << "ada"
                                    << "lovelace"
                                    << "Ada L."
                                    << "AL";
        // The capital must come from Unicode rules; an ASCII conversion would leave the `é` small.
        QTest::newRow("first only") << "émile"
                                    << ""
                                    << "Émile"
                                    << "É";
        // The name parts go before the display name: the expected Z comes from "zola", where "ez"
        // would have given E.
        QTest::newRow("last only") << ""
                                   << "zola"
                                   << "ez"
                                   << "Z";
        // White space counts as no name at all, so the display name is used and the initial is not
        // a blank.
        QTest::newRow("names blank") << "  "
                                     << ""
                                     << "grace"
                                     << "G";
        // With nothing to go by the result is still one visible character.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "?";
        // The character takes two UTF-16 units, so cutting after the first QChar would leave a
        // broken half. The literal is written in two pieces because a `\x` escape runs on over hex
        // digits and would swallow the `bc` after it.
        QTest::newRow("outside the BMP") << ""
                                         << ""
                                         << QString::fromUtf8("\xF0\x9D\x92\x9C"
                                                              "bc")
                                         << QString::fromUtf8("\xF0\x9D\x92\x9C");
    }
    void initials()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, display);
        QFETCH(QString, expected);
        QCOMPARE(Initials::of(first, last, display), expected);
    }

    // A press outside closes; a press on the opener leaves closing to the opener, which toggles.
    void popoverClosesOnPressOutsideItAndItsOpener()
    {
        QuickFixture ui;
        // `page.open` is the one place that says whether the popover is open. The opener toggles
        // it; the popover can only ask through `dismissed`, which is counted. The count therefore
        // tells which of the two did the closing.
        QQuickItem *root =
            ui.loadQml("import QtQuick\nimport Calvex\n"
                       "Item {\n"
                       "  id: page\n"
                       "  property bool open: false\n"
                       "  property int dismissals: 0\n"
                       "  IconButton { id: opener; objectName: 'opener'; x: 20; y: 400;"
                       "    iconName: 'plus'; tip: 'Create'; onClicked: page.open = !page.open }\n"
                       "  Popover { opener: opener; shown: page.open; placement: 'above';"
                       "    onDismissed: { page.dismissals++; page.open = false }\n"
                       "    Rectangle { objectName: 'panel'; width: 100; height: 60 } }\n"
                       "  Rectangle { objectName: 'elsewhere'; x: 600; y: 300; width: 50; height: 50 }\n"
                       "}\n");
        QVERIFY2(root, qPrintable(ui.errors()));
        QVERIFY(ui.click(QStringLiteral("opener")));
        QTRY_VERIFY(ui.shown(QStringLiteral("panel")));
        QQuickItem *panel = ui.find(QStringLiteral("panel"));
        QQuickItem *opener = ui.find(QStringLiteral("opener"));
        // Scene coordinates grow downwards, so a smaller y is higher up, as `placement: 'above'`
        // asks.
        QVERIFY(panel->mapToScene({0, 0}).y() < opener->mapToScene({0, 0}).y());

        QVERIFY(ui.click(panel));
        QVERIFY(root->property("open").toBool());

        // If the popover closed itself on this press, the opener's click would then toggle `open`
        // back to true. Closed with zero dismissals means the opener alone acted.
        QVERIFY(ui.click(opener));
        QVERIFY(!root->property("open").toBool());
        QCOMPARE(root->property("dismissals").toInt(), 0);
        QTRY_VERIFY(!ui.shown(QStringLiteral("panel")));

        QVERIFY(ui.click(opener));
        QTRY_VERIFY(ui.shown(QStringLiteral("panel")));
        QVERIFY(ui.click(QStringLiteral("elsewhere")));
        QTRY_VERIFY(!root->property("open").toBool());
        // Still one: the first closing, by the opener, did not count, and this one did.
        QCOMPARE(root->property("dismissals").toInt(), 1);

        // Opened by the property this time, so Escape is tried without any click having gone
        // before it.
        root->setProperty("open", true);
        QTRY_VERIFY(ui.shown(QStringLiteral("panel")));
        ui.key(Qt::Key_Escape);
        QTRY_VERIFY(!root->property("open").toBool());
    }

    void modalSizesAndClosing_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("width");
        QTest::newRow("sm") << "sm" << 384;
        QTest::newRow("md") << "md" << 448;
        QTest::newRow("lg") << "lg" << 512;
        QTest::newRow("xl") << "xl" << 576;
        // A size the dialog does not know falls back to the width of `md`.
        QTest::newRow("other is md") << "huge" << 448;
    }
    void modalSizesAndClosing()
    {
        QFETCH(QString, size);
        QFETCH(int, width);
        // The fixed window gives the height check its number, 90 % of 700 being 630. At 1000 wide
        // it also leaves backdrop beside the widest panel, 576.
        QuickFixture ui({1000, 700});
        // The row's size is spliced into the QML source. The dialog does not close itself: it asks
        // through `closeRequested`, and the page counts the request and sets `open` to false. The
        // content is 2000 high so that the panel's height limit takes effect.
        QQuickItem *root =
            ui.loadQml("import QtQuick\nimport Calvex\n"
                       "Item {\n"
                       "  id: page\n"
                       "  property bool open: false\n"
                       "  property int closes: 0\n"
                       "  Modal { objectName: 'dialog'; isOpen: page.open; title: 'Details';"
                       "    size: '" +
                       size.toUtf8() +
                       "';\n"
                       "    onCloseRequested: { page.closes++; page.open = false }\n"
                       "    Rectangle { objectName: 'content'; width: parent.width; height: 2000 } }\n"
                       "}\n");
        QVERIFY2(root, qPrintable(ui.errors()));
        QVERIFY(!ui.shown(QStringLiteral("content")));
        // Escape while closed does nothing.
        ui.key(Qt::Key_Escape);
        QCOMPARE(root->property("closes").toInt(), 0);

        root->setProperty("open", true);
        QTRY_VERIFY(ui.shown(QStringLiteral("content")));
        QQuickItem *panel = ui.find(QStringLiteral("modal-panel"));
        QVERIFY(panel);
        QCOMPARE(qRound(panel->width()), width);
        // Taller content scrolls inside a panel at most 90 % of the window high.
        QCOMPARE(qRound(panel->height()), 630);

        // A click on the panel keeps it; on the backdrop closes it.
        QVERIFY(ui.click(panel));
        QCOMPARE(root->property("closes").toInt(), 0);
        // Near the window's corner, where no panel of the tested sizes reaches.
        ui.clickAt({5, 5});
        QTRY_COMPARE(root->property("closes").toInt(), 1);
        QTRY_VERIFY(!ui.shown(QStringLiteral("content")));

        root->setProperty("open", true);
        QTRY_VERIFY(ui.shown(QStringLiteral("content")));
        ui.key(Qt::Key_Escape);
        // The count goes up by exactly one for each way of closing: backdrop 1, Escape 2, close
        // button 3. A request sent twice would show here.
        QTRY_COMPARE(root->property("closes").toInt(), 2);

        root->setProperty("open", true);
        QTRY_VERIFY(ui.shown(QStringLiteral("modal-close")));
        QVERIFY(ui.click(QStringLiteral("modal-close")));
        QTRY_COMPARE(root->property("closes").toInt(), 3);
        QVERIFY(ui.warnings().isEmpty());
    }

    // Every control says what it is and is reached with Tab; Enter activates a button.
    void controlsAreAccessibleAndKeyboardReachable()
    {
        QuickFixture ui;
        QQuickItem *root =
            ui.loadQml("import QtQuick\nimport Calvex\n"
                       "Column {\n"
                       "  property int presses: 0\n"
                       "  InputField { objectName: 'field'; placeholderText: 'Name' }\n"
                       "  TextButton { objectName: 'button'; text: 'Save'; tone: 'primary';"
                       "    onClicked: parent.presses++ }\n"
                       "  IconButton { objectName: 'icon'; iconName: 'settings'; tip: 'Settings' }\n"
                       "}\n");
        QVERIFY2(root, qPrintable(ui.errors()));
        QVERIFY(ui.focus(QStringLiteral("field")));
        // Tab moves in the order in which the column declares its items: field, button, icon.
        ui.key(Qt::Key_Tab);
        QVERIFY(ui.find(QStringLiteral("button"))->hasActiveFocus());
        ui.key(Qt::Key_Return);
        ui.key(Qt::Key_Space);
        // Return and Space count one press each.
        QCOMPARE(root->property("presses").toInt(), 2);
        ui.key(Qt::Key_Tab);
        QQuickItem *icon = ui.find(QStringLiteral("icon"));
        QVERIFY(icon->hasActiveFocus());
        // visualFocus is true when the focus came by keyboard, which is when a focus mark has to
        // be seen.
        QCOMPARE(icon->property("visualFocus").toBool(), true);
        QCOMPARE(icon->property("tip").toString(), QStringLiteral("Settings"));
        QVERIFY(ui.warnings().isEmpty());
    }

    // The tooltip is made once the pointer has rested on its control for the delay, says the
    // control's tip, and goes with the pointer. (Offscreen, controls take hover only when asked.)
    void tooltipShowsAfterItsDelayAndGoes()
    {
        QuickFixture ui;
        QQuickItem *root = ui.loadQml(
            "import QtQuick\nimport Calvex\n"
            "Item {\n"
            "  IconButton { objectName: 'icon'; x: 100; y: 100; iconName: 'settings'; hoverEnabled: true;"
            "    tip: 'Settings' }\n"
            "  Rectangle { objectName: 'elsewhere'; x: 400; y: 400; width: 40; height: 40 }\n"
            "}\n");
        QVERIFY2(root, qPrintable(ui.errors()));
        QQuickItem *tip = nullptr;
        // The tooltip is picked out among the icon's children by having a `bubble` property; for
        // items without one, property() gives an invalid value.
        for (QQuickItem *child : ui.find(QStringLiteral("icon"))->childItems())
            if (child->property("bubble").isValid())
                tip = child;
        QVERIFY(tip);
        // Read afresh on each call, since the bubble is null before the delay has passed and again
        // after the pointer has left. A stored pointer would go stale.
        auto bubble = [&] { return tip->property("bubble").value<QObject *>(); };
        QVERIFY(ui.hover(QStringLiteral("icon")));
        // Checked straight after the pointer arrives, while the delay is still running.
        QVERIFY(!bubble());
        QTRY_VERIFY(bubble());
        QCOMPARE(bubble()->property("text").toString(), QStringLiteral("Settings"));
        QVERIFY(bubble()->property("visible").toBool());
        QVERIFY(ui.hover(QStringLiteral("elsewhere")));
        // No retry here: the bubble must be gone as soon as the pointer has moved away.
        QVERIFY(!bubble());
        QVERIFY(ui.warnings().isEmpty());
    }
};

// The include below brings in moc's output for the Q_OBJECT classes declared in this source file;
// without it their meta-objects would be missing at link time.
QTEST_MAIN(TestKit)
#include "tst_kit.moc"
