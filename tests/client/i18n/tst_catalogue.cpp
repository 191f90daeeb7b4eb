// The text catalogue as the interface uses it: the built-in tables, the lookup order behind qtTrId,
// keys built at run time, placeholders, and the area files of the views.

#include "CatalogueKeys.h"
#include "client/i18n/TextCatalogue.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace calvex;
using namespace calvex::i18n;

// Two kinds of test live here: some read the installed catalogue through the application, others
// fill a Catalogue of their own with small JSON texts, so that rules of order and refusal do not
// depend on the real tables.
class TestCatalogue : public QObject
{
    Q_OBJECT

    const Catalogue &builtIn() { return installed()->catalogue(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Linking the lookup installs it with the application object.
        QVERIFY(installed());
        // Installing again returns the translator already in place and does not stack a second
        // one.
        QCOMPARE(install(), installed());
        QCOMPARE(builtIn().language(), QStringLiteral("fr"));
        QVERIFY2(builtIn().duplicates().isEmpty(), qPrintable(builtIn().duplicates().join(u' ')));
    }

    void everyKeyInUseHasBothTexts()
    {
        QStringList missing;
        for (const char *key : test::catalogueKeys) {
            for (const char *language : {"fr", "en"}) {
                const QString *text = builtIn().find(QString::fromLatin1(language), QString::fromLatin1(key));
                // An empty text counts as missing. All gaps are gathered first, written like
                // fr:common.today, so that one run reports the whole list.
                if (!text || text->isEmpty())
                    missing << QStringLiteral("%1:%2").arg(QLatin1String(language), QLatin1String(key));
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
        // Both languages hold the same keys.
        QStringList fr = builtIn().keys(QStringLiteral("fr"));
        QStringList en = builtIn().keys(QStringLiteral("en"));
        // Sorted because the comparison is about which keys exist, not about the order in which
        // they are listed.
        fr.sort();
        en.sort();
        QCOMPARE(fr, en);
    }

    // What the views show, through Qt's own id-based lookup.
    void lookups_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("French first") << "common.today"
                                      << "Aujourd'hui";
        QTest::newRow("reject reads like cancel") << "activity.reject"
                                                  << "Annuler";
        QTest::newRow("cancel") << "activity.cancel"
                                << "Annuler";
        QTest::newRow("status differs from the heading") << "activity.projectStatus.pending_approval"
                                                         << "En attente";
        QTest::newRow("heading") << "activity.pendingApproval"
                                 << "En attente d'approbation";
        QTest::newRow("nested group") << "common.composer.bold"
                                      << "Gras";
        QTest::newRow("apostrophe and accents") << "common.agentStatus.streaming"
                                                << "est en train d'écrire...";
        // Found in a third table, the defaults, which is consulted after both languages.
        QTest::newRow("caller's default, in neither language") << "channels.createChannel"
                                                               << "Créer un canal";
        QTest::newRow("caller's default with an ellipsis") << "channels.searchPerson"
                                                           << "Rechercher une personne…";
        QTest::newRow("default beside a catalogue group") << "agentModal.noAgents"
                                                          << "Aucun agent disponible";
        // The translator has no answer here, and qtTrId then returns the id itself, so a missing
        // text shows up as its key.
        QTest::newRow("unknown key shows itself") << "common.nothingHere"
                                                  << "common.nothingHere";
        // A key that only leads to further keys has no text of its own and is treated like an
        // unknown one.
        QTest::newRow("a group is not a text") << "common.composer"
                                               << "common.composer";
    }
    void lookups()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        // qtTrId takes a plain C string. The temporary byte array lives until the end of the full
        // expression, which covers the call.
        QCOMPARE(qtTrId(key.toUtf8().constData()), text);
    }

    void defaultsAreInNeitherLanguage()
    {
        for (const char *key :
             {"channels.createChannel", "common.cancel", "settings.logout", "directs.start"}) {
            // find() looks in the one table it is told to, while lookup() goes through the whole
            // order. Together they show that the text can come only from the defaults.
            QVERIFY(!builtIn().find(QStringLiteral("fr"), QLatin1String(key)));
            QVERIFY(!builtIn().find(QStringLiteral("en"), QLatin1String(key)));
            QVERIFY(builtIn().lookup(QLatin1String(key)));
        }
    }

    // Keys built at run time, with the default each form has when the key is missing.
    void runtimeKeys()
    {
        QCOMPARE(text(QStringLiteral("activity.projectStatus.") + QStringLiteral("paused"),
                      QStringLiteral("paused")),
                 QStringLiteral("En pause"));
        // No text exists for this status, so the caller's second argument is returned as it is:
        // the raw status.
        QCOMPARE(text(QStringLiteral("activity.projectStatus.draft"), QStringLiteral("draft")),
                 QStringLiteral("draft"));
        QCOMPARE(
            text(QStringLiteral("activity.ticketStatus.awaiting_human"), QStringLiteral("awaiting_human")),
            QStringLiteral("En attente"));
        // The default may itself be a translated text, which gives an unknown agent status a
        // readable line.
        QCOMPARE(text(QStringLiteral("common.agentStatus.dreaming"), qtTrId("common.typing")),
                 QStringLiteral("est en train d'écrire..."));
        QCOMPARE(text(QStringLiteral("common.unreadPage.title")), QStringLiteral("Messages non lus"));
        // With no default given, a missing key comes back as itself, as it does through qtTrId.
        QCOMPARE(text(QStringLiteral("common.profilePage.nothing")),
                 QStringLiteral("common.profilePage.nothing"));
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values"); // name, value, name, value...
        QTest::addColumn<QString>("filled");
        QTest::newRow("channel name")
            << qtTrId("common.detailsAddPeopleTo") << QStringList{"channel", "général"}
            << "Ajouter des personnes à général";
        // There are no plural forms: the number is simply inserted, and 1 gives the plural noun as
        // well.
        QTest::newRow("count without a singular")
            << qtTrId("common.agentModal.tools") << QStringList{"count", "1"} << "1 outils";
        QTest::newRow("two values") << qtTrId("common.settingsPage.dndScheduleInfo")
                                    << QStringList{"start", "22:00", "end", "08:00"}
                                    << "Les notifications sont suspendues de 22:00 à 08:00";
        // The text asks for name but the map holds who. A placeholder without a value is left in
        // place instead of becoming empty.
        QTest::newRow("no value: stays as written")
            << qtTrId("common.sharedBy") << QStringList{"who", "Ana"} << "Partagé par {{name}}";
        // The inserted value contains a placeholder of its own, which must not be filled in turn,
        // and its markup and ampersand are not escaped.
        QTest::newRow("inserted as is, never as markup")
            << qtTrId("common.sharedBy") << QStringList{"name", "<b>{{x}}</b> & co"}
            << "Partagé par <b>{{x}}</b> & co";
        QTest::newRow("repeated") << "{{a}}-{{a}}" << QStringList{"a", "x"} << "x-x";
        QTest::newRow("unclosed") << "{{a}} {{b" << QStringList{"a", "x"} << "x {{b";
        // An empty value is still a value: the placeholder disappears, unlike one whose name is
        // not in the map.
        QTest::newRow("empty value") << "[{{a}}]" << QStringList{"a", ""} << "[]";
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        QFETCH(QString, filled);
        QHash<QString, QString> map;
        // The flat list is read two at a time as name and value. The bound i + 1 would skip a last
        // name without a value.
        for (qsizetype i = 0; i + 1 < values.size(); i += 2)
            map.insert(values[i], values[i + 1]);
        QCOMPARE(fill(text, map), filled);
    }

    void fallbackLanguageAndSwitching()
    {
        Catalogue catalogue;
        // The key both is given in all three tables with different texts, so the answer shows
        // which table was asked first. The other keys exist in one table each and show the
        // fallbacks.
        QVERIFY(catalogue.addJson(QStringLiteral("fr"),
                                  "{\"a\": {\"only\": \"seulement\", \"both\": \"les deux\"}}"));
        QVERIFY(catalogue.addJson(QStringLiteral("en"),
                                  "{\"a\": {\"both\": \"both\", \"english\": \"English\"}}"));
        QVERIFY(catalogue.addJson(QStringLiteral("defaults"),
                                  "{\"a\": {\"default\": \"défaut\", \"both\": \"no\"}}"));
        Translator translator(catalogue);
        auto tr = [&](const char *id) { return translator.translate(nullptr, id); };
        QCOMPARE(tr("a.both"), QStringLiteral("les deux"));
        QCOMPARE(tr("a.english"), QStringLiteral("English"));
        QCOMPARE(tr("a.default"), QStringLiteral("défaut"));
        // Null and not just empty: a null string is how a translator tells Qt that it has no
        // translation.
        QVERIFY(tr("a.none").isNull());
        // Qt's own tr() calls carry a context: not ours to answer.
        QVERIFY(translator.translate("QDialogButtonBox", "a.both").isNull());

        int changes = 0;
        connect(&translator, &Translator::languageChanged, this, [&] { ++changes; });
        translator.setLanguage(QStringLiteral("en"));
        translator.setLanguage(QStringLiteral("en"));
        // Setting the language already in use is not a change, so two calls give one signal.
        QCOMPARE(changes, 1);
        QCOMPARE(tr("a.both"), QStringLiteral("both"));
        // The fallback stays English: a French-only key is then missing.
        QVERIFY(tr("a.only").isNull());
    }

    void damagedFilesAreRefusedWhole()
    {
        Catalogue catalogue;
        QString error;
        QVERIFY(!catalogue.addJson(QStringLiteral("fr"), "{\"a\": ", &error));
        QVERIFY(!error.isEmpty());
        // The first key is valid and only the second, a number, is not. The file must be refused
        // as a whole, so the later find() for a must come back empty, and the error has to name
        // the key at fault.
        QVERIFY(!catalogue.addJson(QStringLiteral("fr"), "{\"a\": \"x\", \"b\": 3}", &error));
        QVERIFY(error.contains(QLatin1String("b")));
        // Valid JSON, but the top level must be an object because the keys come from its members.
        QVERIFY(!catalogue.addJson(QStringLiteral("fr"), "[]", &error));
        QVERIFY(!catalogue.find(QStringLiteral("fr"), QStringLiteral("a")));
        // A key given twice keeps its first text and is reported.
        QVERIFY(catalogue.addJson(QStringLiteral("fr"), "{\"a\": \"first\"}"));
        QVERIFY(catalogue.addJson(QStringLiteral("fr"), "{\"a\": \"second\"}"));
        QCOMPARE(*catalogue.find(QStringLiteral("fr"), QStringLiteral("a")), QStringLiteral("first"));
        QCOMPARE(catalogue.duplicates(), QStringList{QStringLiteral("fr:a")});
    }

    // The views' own texts: each area in its two files, under "ui.<area>.", French and English
    // holding the same keys.
    void areaFiles()
    {
        QDir dir(QStringLiteral(":/calvex/client/i18n/ui"));
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        QSet<QString> areas;
        for (const QString &name : files) {
            // A name such as area.fr.json splits into exactly three parts, so an area name cannot
            // contain a dot itself.
            const QStringList parts = name.split(u'.');
            QVERIFY2(parts.size() == 3 && (parts[1] == u"fr" || parts[1] == u"en"), qPrintable(name));
            // The set brings the two files of an area down to one entry. The loop below then opens
            // both languages, so an area with only one of its files fails there.
            areas.insert(parts[0]);
        }
        for (const QString &area : areas) {
            QStringList keys[2];
            int i = 0;
            for (const char *language : {"fr", "en"}) {
                QFile file(dir.filePath(QStringLiteral("%1.%2.json").arg(area, QLatin1String(language))));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                // A fresh catalogue for each file, so that keys() lists what this file holds and
                // nothing from the files read before it.
                Catalogue one;
                QString error;
                QVERIFY2(one.addJson(QLatin1String(language), file.readAll(), &error), qPrintable(error));
                keys[i] = one.keys(QLatin1String(language));
                keys[i].sort();
                // The prefix keeps the areas apart: a key under another area's name could clash
                // with that area's own once the files are used together.
                for (const QString &key : keys[i])
                    QVERIFY2(key.startsWith(QStringLiteral("ui.%1.").arg(area)), qPrintable(key));
                ++i;
            }
            QCOMPARE(keys[0], keys[1]);
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
