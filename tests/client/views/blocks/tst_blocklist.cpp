// The rules of interactive blocks on their view model, and every block kind loaded offscreen.

#include "blocks/BlockListModel.h"
#include "blocks/SectionMarkup.h"
#include "client/i18n/TextCatalogue.h"
#include "support/QuickFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Turns JSON literals into block lists, gives them to a BlockListModel and checks what its roles
// and its interactionRequested signal give back. Several tests share one literal, everyKind, and
// address its blocks by row number. A click or a submit is answered only on an interactive model
// and a block with an id, and an answered block stays disabled. The last test loads the same
// literal into the QML BlockList, which comes from the plugin imported here, and clicks on the
// real items.
Q_IMPORT_QML_PLUGIN(CalvexPlugin)

using namespace calvex;

namespace {

// Text that does not parse gives an empty list, as fromJson() then returns a null document: a typo
// in a literal shows up as missing rows, not as a parse error.
QVariantList blocksFrom(const char *json)
{
    return QJsonDocument::fromJson(json).array().toVariantList();
}

QVariant role(const BlockListModel &model, int row, BlockListModel::Role r)
{
    return model.data(model.index(row), r);
}

// Rows count from 0 in this order: header to collapsible take rows 0 to 5, so the actions are row
// 6 and the form row 7. The invite becomes two rows and stands last, where it shifts no other. A
// block added before the form changes the numbers used below. Key spellings are mixed: block_id
// and blockId, text and label, key and name.
const char *const everyKind = R"([
    {"type": "header", "text": "Revue du sprint"},
    {"type": "section", "text": "Tout est **prêt** pour *demain*", "icon": "check-circle",
     "fields": [{"text": "P1"}, {"label": "Front"}]},
    {"type": "context", "elements": [{"icon": "clock", "text": "il y a 2 min"}, {"icon": "nope", "text": "x"}]},
    {"type": "divider"},
    {"type": "progress", "done": 3, "total": 4},
    {"type": "collapsible", "title": "Détails", "content": "**gras** et `code`"},
    {"type": "actions", "block_id": "b-act", "elements": [
        {"text": "Valider", "action_id": "ok", "style": "primary"},
        {"label": "Refuser", "actionId": "no", "style": "danger"},
        {"text": "Plus tard", "actionId": "later", "icon": "user-plus"}]},
    {"type": "form", "blockId": "b-form", "submit_label": "Envoyer", "fields": [
        {"key": "title", "label": "Titre", "type": "text", "required": true, "placeholder": "Un titre"},
        {"name": "notes", "type": "textarea"},
        {"key": "team", "label": "Équipe", "type": "select", "options": [{"value": "a", "label": "Alpha"}]},
        {"key": "urgent", "label": "Urgent", "type": "checkbox", "required": true},
        {"key": "due", "label": "Échéance", "type": "date"},
        {"key": "odd", "type": "colour"}]},
    {"type": "mention_invite", "actorName": "Alice", "block_id": "b-inv"}
])";

} // namespace

class BlockListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. The tests expect French texts that are not in the JSON,
    // such as "Ce champ est requis", so the catalogue goes in before any model is read.
    void initTestCase() { i18n::install(); }
    void expandsAndSkipsUnknownTypes();
    void sectionMarkup_data();
    void sectionMarkup();
    void progressReadsAsWritten_data();
    void progressReadsAsWritten();
    void buttonsAnswerOnceAndStayDisabled();
    void inertWithoutOwnerOrBlockId();
    void formRequiresItsFieldsThenSubmitsOnce();
    void formForAnotherUserShowsTheWaitingNote();
    void everyKindLoadsOffscreen();
};

// An invite is rewritten as a section holding the sentence and an actions block with two buttons,
// while a type the model does not know gives no row. Here that makes 1 + 0 + 2 + 1 = 4 rows, and
// the header lands on row 3.
void BlockListTest::expandsAndSkipsUnknownTypes()
{
    BlockListModel model;
    model.setBlocks(blocksFrom(R"([{"type": "divider"}, {"type": "video"}, {"type": "mention_invite",
                                   "actor_name": "Alice", "blockId": "inv"}, {"type": "header", "text": "h"}])"));
    QCOMPARE(model.rowCount(), 4); // the unknown block leaves nothing, the invite gives two rows
    QCOMPARE(role(model, 0, BlockListModel::TypeRole).toString(), "divider");
    QCOMPARE(role(model, 1, BlockListModel::TypeRole).toString(), "section");
    QCOMPARE(role(model, 1, BlockListModel::TextRole).toString(),
             "Vous avez mentionné <b>Alice</b>, mais cette personne n'est pas dans ce canal.");
    QCOMPARE(role(model, 2, BlockListModel::TypeRole).toString(), "actions");
    QCOMPARE(role(model, 2, BlockListModel::BlockIdRole).toString(), "inv");
    const QVariantList buttons = role(model, 2, BlockListModel::ItemsRole).toList();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0].toMap().value("text").toString(), "Les ajouter");
    QCOMPARE(buttons[0].toMap().value("icon").toString(), "user-plus");
    QCOMPARE(buttons[1].toMap().value("text").toString(), "Ne rien faire");
    QCOMPARE(role(model, 3, BlockListModel::TypeRole).toString(), "header");

    model.setInteractive(true);
    model.setMessageId("m1");
    QSignalSpy answers(&model, &BlockListModel::interactionRequested);
    model.clickAction(2, "add");
    QCOMPARE(answers.size(), 1);
    // The arguments are message id, block id, action id and value. A button carries no value,
    // hence the invalid QVariant.
    QCOMPARE(answers[0], (QVariantList{"m1", "inv", "add", QVariant()}));

    BlockListModel unnamed;
    unnamed.setBlocks(blocksFrom(R"([{"type": "mention_invite"}])"));
    QVERIFY(role(unnamed, 0, BlockListModel::TextRole).toString().contains("<b>Unknown</b>"));
}

void BlockListTest::sectionMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("markup");
    QTest::newRow("bold and italic") << "**a** and *b*"
                                     << "<b>a</b> and <i>b</i>";
    QTest::newRow("shortest pair first") << "**a** b **c**"
                                         << "<b>a</b> b <b>c</b>";
    // The double marker goes first: ** opens, the next ** closes around "*a", and the last * is
    // left over. The two single stars end up one inside the bold and one outside, and do not pair
    // across its end.
    QTest::newRow("double before single") << "***a***"
                                          << "<b>*a</b>*";
    QTest::newRow("unpaired stays") << "2 * 3 = 6"
                                    << "2 * 3 = 6";
    QTest::newRow("empty pair is text") << "** x"
                                        << "** x";
    QTest::newRow("no pair across lines") << "*a\nb*"
                                          << "*a\nb*";
    // The text's own tags are escaped but those made from asterisks are not, so escaping cannot be
    // done on the finished markup.
    QTest::newRow("markup escaped") << "<b>x</b> & **y**"
                                    << "&lt;b&gt;x&lt;/b&gt; &amp; <b>y</b>";
}

void BlockListTest::sectionMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, markup);
    // The qualified name is needed: inside the class, sectionMarkup means this slot, which hides
    // the free function.
    QCOMPARE(calvex::sectionMarkup(text), markup);
}

void BlockListTest::progressReadsAsWritten_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("fraction");
    QTest::newRow("three of four") << R"({"type": "progress", "done": 3, "total": 4})"
                                   << "3/4 — 75%" << 0.75;
    // A total of 0 must not be divided by: the fraction is 0, while the text still shows the 2 as
    // given.
    QTest::newRow("total zero") << R"({"type": "progress", "done": 2, "total": 0})"
                                << "2/0 — 0%" << 0.0;
    QTest::newRow("defaults") << R"({"type": "progress"})"
                              << "0/1 — 0%" << 0.0;
    // 1/3 is rounded to 33% and the fraction follows the rounded figure, so 0.33 is expected.
    // 0.3333 would fail, as QCOMPARE allows doubles only a tiny relative difference.
    QTest::newRow("rounded") << R"({"type": "progress", "done": 1, "total": 3})"
                             << "1/3 — 33%" << 0.33;
}

void BlockListTest::progressReadsAsWritten()
{
    QFETCH(QString, block);
    QFETCH(QString, text);
    QFETCH(double, fraction);
    BlockListModel model;
    model.setBlocks(blocksFrom(("[" + block + "]").toUtf8()));
    QCOMPARE(role(model, 0, BlockListModel::ProgressTextRole).toString(), text);
    QCOMPARE(role(model, 0, BlockListModel::ProgressRole).toDouble(), fraction);
}

// One click uses up the whole actions block: the first answer disables every button, while only
// the button clicked is marked busy.
void BlockListTest::buttonsAnswerOnceAndStayDisabled()
{
    BlockListModel model;
    model.setInteractive(true);
    model.setMessageId("m1");
    model.setBlocks(blocksFrom(everyKind));
    const int actions = 6;
    QCOMPARE(role(model, actions, BlockListModel::TypeRole).toString(), "actions");
    const QVariantList buttons = role(model, actions, BlockListModel::ItemsRole).toList();
    QCOMPARE(buttons[0].toMap().value("tone").toString(), "primary");
    QCOMPARE(buttons[1].toMap().value("tone").toString(), "danger");
    QCOMPARE(buttons[1].toMap().value("text").toString(), "Refuser");
    QCOMPARE(buttons[2].toMap().value("tone").toString(), "secondary");

    QSignalSpy answers(&model, &BlockListModel::interactionRequested);
    model.clickAction(actions, "no");
    model.clickAction(actions, "ok"); // every button is disabled now
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0], (QVariantList{"m1", "b-act", "no", QVariant()}));
    QVERIFY(role(model, actions, BlockListModel::DisabledRole).toBool());
    const QVariantList after = role(model, actions, BlockListModel::ItemsRole).toList();
    QVERIFY(after[1].toMap().value("busy").toBool());
    QVERIFY(!after[0].toMap().value("busy").toBool());

    // The same blocks given again (the list re-read the message) keep their state.
    model.setBlocks(blocksFrom(everyKind));
    QVERIFY(role(model, actions, BlockListModel::DisabledRole).toBool());
}

// An answer needs both a model set interactive and a block with an id. Each half of the test takes
// one of them away and expects no signal.
void BlockListTest::inertWithoutOwnerOrBlockId()
{
    BlockListModel noOwner;
    noOwner.setBlocks(blocksFrom(everyKind));
    QSignalSpy none(&noOwner, &BlockListModel::interactionRequested);
    noOwner.clickAction(6, "ok");
    noOwner.setFieldValue(7, "title", "x");
    QVERIFY(!noOwner.submitForm(7));
    // The refused click must not disable the buttons either, or they would look answered when
    // nothing was sent.
    QVERIFY(!role(noOwner, 6, BlockListModel::DisabledRole).toBool());

    BlockListModel noId;
    noId.setInteractive(true);
    // The form has no fields, so no required one can be the reason submitForm() returns false.
    noId.setBlocks(blocksFrom(R"([{"type": "actions", "elements": [{"text": "a", "actionId": "a"}]},
                                  {"type": "form", "fields": []}])"));
    QSignalSpy none2(&noId, &BlockListModel::interactionRequested);
    noId.clickAction(0, "a");
    QVERIFY(!noId.submitForm(1));
    QCOMPARE(none.size() + none2.size(), 0);
}

// submitForm() returns true when it sends an answer. The first try is refused and leaves an error
// on the empty title, filling it in clears the error, and the next submit sends all the values and
// closes the form to another.
void BlockListTest::formRequiresItsFieldsThenSubmitsOnce()
{
    BlockListModel model;
    model.setInteractive(true);
    model.setMessageId("m1");
    model.setBlocks(blocksFrom(everyKind));
    const int form = 7;
    QCOMPARE(role(model, form, BlockListModel::SubmitLabelRole).toString(), "Envoyer");
    const QVariantList fields = role(model, form, BlockListModel::FormFieldsRole).toList();
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields[1].toMap().value("key").toString(), "notes"); // name when there is no key
    QCOMPARE(fields[5].toMap().value("type").toString(), "text"); // unknown types are text
    QCOMPARE(fields[3].toMap().value("value"), QVariant(false));
    QCOMPARE(fields[0].toMap().value("value"), QVariant(QString()));

    QSignalSpy answers(&model, &BlockListModel::interactionRequested);
    QVERIFY(!model.submitForm(form));
    QCOMPARE(answers.size(), 0);
    QVariantList shown = role(model, form, BlockListModel::FormFieldsRole).toList();
    QCOMPARE(shown[0].toMap().value("error").toString(), "Ce champ est requis");
    QCOMPARE(shown[3].toMap().value("error").toString(), QString()); // an unticked box is a value

    model.setFieldValue(form, "title", "Refonte");
    shown = role(model, form, BlockListModel::FormFieldsRole).toList();
    QCOMPARE(shown[0].toMap().value("error").toString(), QString());
    QVERIFY(model.submitForm(form));
    QVERIFY(!model.submitForm(form));
    QCOMPARE(answers.size(), 1);
    // Position 2 is the action id, which is "submit" for a form, and position 3 is the map of
    // values by field key.
    QCOMPARE(answers[0][2].toString(), "submit");
    const QVariantMap values = answers[0][3].toMap();
    QCOMPARE(values.value("title").toString(), "Refonte");
    QCOMPARE(values.value("urgent"), QVariant(false));
    // An untouched field is sent as an empty string. Comparing the QVariant and not its text tells
    // this from a missing key, which would give an invalid QVariant.
    QCOMPARE(values.value("due"), QVariant(QString()));
    QCOMPARE(values.size(), 6);
    QVERIFY(role(model, form, BlockListModel::DisabledRole).toBool());
}

// The blocks are given once and only the current user changes, so the model has to weigh visibleTo
// against that user anew: u-2 hides the form and u-1 shows it again.
void BlockListTest::formForAnotherUserShowsTheWaitingNote()
{
    BlockListModel model;
    model.setBlocks(blocksFrom(R"([{"type": "form", "blockId": "f", "visibleTo": "u-1", "fields": []}])"));
    QVERIFY(role(model, 0, BlockListModel::FormVisibleRole).toBool()); // no current user: the mission stream
    model.setCurrentUserId("u-2");
    QVERIFY(!role(model, 0, BlockListModel::FormVisibleRole).toBool());
    model.setCurrentUserId("u-1");
    QVERIFY(role(model, 0, BlockListModel::FormVisibleRole).toBool());
}

void BlockListTest::everyKindLoadsOffscreen()
{
    calvex::test::QuickFixture ui({900, 1400});
    QQuickItem *list =
        ui.load(QStringLiteral("BlockList"),
                {{"blocks", blocksFrom(everyKind)}, {"messageId", "m1"}, {"interactive", true}});
    QVERIFY2(list, qPrintable(ui.errors()));
    QVERIFY2(ui.warnings().isEmpty(), qPrintable(ui.warnings().join('\n')));
    // mention_invite has no entry here, as it shows through the section and actions kinds.
    for (const char *name : {"block-header", "block-section", "block-context", "block-divider",
                             "block-progress", "block-collapsible", "block-actions", "block-form"})
        QVERIFY2(ui.find(QString::fromLatin1(name)), name);
    QVERIFY(ui.find("block-progress")->height() > 0);

    // Opening the collapsible shows its content through MessageContent.
    QVERIFY(!ui.find("block-collapsible-content")->isVisible());
    QVERIFY(ui.click("block-collapsible-header"));
    QTRY_VERIFY(ui.find("block-collapsible-content")->isVisible());

    // A click on a button answers through the list.
    QSignalSpy answers(list, SIGNAL(interact(QString, QString, QString, QVariant)));
    QVERIFY(ui.click("block-action-ok"));
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers[0][2].toString(), "ok");
    // The rule tested on the model above must reach the items: answering with "ok" disables "no"
    // as well.
    QTRY_VERIFY(!ui.find("block-action-no")->isEnabled());
}

QTEST_MAIN(BlockListTest)
#include "tst_blocklist.moc"
