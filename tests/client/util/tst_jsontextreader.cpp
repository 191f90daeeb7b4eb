/*
 * Checks the JSON pull reader by rebuilding whole values through its calls and comparing them with
 * what QJsonDocument makes of the same text. The grammar, random number and damaged text tests
 * send a text through pullText and its result to checkAgainstQt, which demands agreement in one
 * direction: the reader may refuse more than Qt does, but not accept more. Other tests call the
 * reader step by step to pin down key views, skipped spans, the end of the input and the state
 * after a failure. The random tests also require a minimum of accepted texts, so they cannot pass
 * by refusing everything.
 */
#include "client/util/JsonTextReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include "support/DamagedText.h"

#include <cmath>
#include <optional>

using calvex::JsonTextReader;
using Kind = JsonTextReader::Kind;

namespace {

// The value at the reader, built through the pull interface alone; nullopt when the reader fails.
std::optional<QJsonValue> pull(JsonTextReader &r)
{
    // peek only tells the kind of the next value; the call in the matching case consumes it. The
    // recursion is bounded by the reader, which refuses a 65th level of nesting.
    switch (r.peek()) {
    case Kind::Object: {
        if (!r.enterObject())
            return std::nullopt;
        QJsonObject o;
        QStringView key;
        while (r.nextKey(key)) {
            // Copied before the recursion: the view of a key with escapes cannot point into the
            // text, so it may not last once the reader moves on.
            const QString name = key.toString();
            const auto v = pull(r);
            if (!v)
                return std::nullopt;
            // insert replaces an earlier member of the same name, so the last duplicate wins:
            // {"a":1,"b":2,"a":{"c":3}} ends with "a" as the inner object. The grammar table
            // checks that QJsonDocument agrees.
            o.insert(name, *v);
        }
        // nextKey returns false at the closing brace and on an error alike; failed() tells the two
        // apart. Without it a broken object would pass as a shorter one.
        return r.failed() ? std::nullopt : std::optional<QJsonValue>(o);
    }
    case Kind::Array: {
        if (!r.enterArray())
            return std::nullopt;
        QJsonArray a;
        while (r.nextItem()) {
            const auto v = pull(r);
            if (!v)
                return std::nullopt;
            a.append(*v);
        }
        // As for objects, the loop also ends on an error, so "[1 2]" must not come back as an
        // array of one item.
        return r.failed() ? std::nullopt : std::optional<QJsonValue>(a);
    }
    case Kind::String: {
        QString s;
        return r.readString(s) ? std::optional<QJsonValue>(s) : std::nullopt;
    }
    case Kind::Number: {
        // Left unset on purpose of the pull interface: it is looked at only after readNumber
        // reports success.
        double d;
        return r.readNumber(d) ? std::optional<QJsonValue>(d) : std::nullopt;
    }
    case Kind::Bool: {
        bool b;
        return r.readBool(b) ? std::optional<QJsonValue>(b) : std::nullopt;
    }
    case Kind::Null:
        return r.readNull() ? std::optional<QJsonValue>(QJsonValue::Null) : std::nullopt;
    case Kind::Invalid:
        break;
    }
    return std::nullopt;
}

// Reads a whole text. The reader works on a view, so text must stay alive during the call; the
// returned value owns its data.
std::optional<QJsonValue> pullText(QStringView text)
{
    JsonTextReader r(text);
    auto v = pull(r);
    // A complete value is not enough: for "[1]x" pull succeeds and only atEnd refuses the tail.
    if (!v || !r.atEnd())
        return std::nullopt;
    return v;
}

// An exact form of a value: numbers with all their digits and their sign, strings code unit by code
// unit, so that a value that merely compares equal does not pass for the same.
QString dump(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return v.toBool() ? "true" : "false";
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Seventeen significant digits tell any two doubles apart; 0.1 prints as
        // 0.10000000000000001. The sign is added separately so that a negative zero stands out
        // whatever number() prints for it.
        return QString::number(d, 'g', 17) + (std::signbit(d) ? "(neg)" : "");
    }
    case QJsonValue::String: {
        // Each UTF-16 unit is written in hex with a space after it, so "ab" gives 61 62 and a NUL
        // or half a surrogate pair stays visible in a failure message.
        QString out = "\"";
        for (QChar c : v.toString())
            out += QString::number(c.unicode(), 16) + ' ';
        return out + '"';
    }
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : v.toArray())
            items << dump(item);
        return '[' + items.join(',') + ']';
    }
    case QJsonValue::Object: {
        // QJsonObject iterates its keys in sorted order, so two objects with the same members give
        // the same dump whatever their order in the text.
        QStringList items;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            items << dump(it.key()) + ':' + dump(it.value());
        return '{' + items.join(',') + '}';
    }
    case QJsonValue::Undefined:
        break;
    }
    return "undefined";
}

// The reference result. It goes through UTF-8, where a lone surrogate does not survive, so Qt may
// accept a text that the reader refuses; checkAgainstQt leaves that direction alone.
std::optional<QJsonValue> qtParse(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // An object or an array is all that needs telling apart here, since the reader refuses other
    // top-level values and refused texts are not compared.
    if (doc.isObject())
        return doc.object();
    return doc.array();
}

// Whenever the reader accepts a text, QJsonDocument accepts it too, with the same value.
void checkAgainstQt(const QString &text, const std::optional<QJsonValue> &read)
{
    // A refused text is no disagreement. Whether the refusal was right is for the expected
    // outcomes in the tables to say.
    if (!read)
        return;
    const auto qt = qtParse(text);
    // QFAIL and QCOMPARE return from this function only. The caller runs on, which is why the
    // loops below ask currentTestFailed after each call.
    if (!qt)
        QFAIL(qPrintable("the reader accepts what QJsonDocument rejects: " + text));
    QCOMPARE(dump(*read), dump(*qt));
}

// nested(2) is "[[]]": the deepest point is depth levels down and holds nothing.
QString nested(int depth)
{
    return QString(depth, u'[') + QString(depth, u']');
}

} // namespace

// The class has no data members and each slot makes its own readers, so the tests do not depend on
// their order. Qt Test runs a slot once for each row of the slot with the same name and the _data
// suffix.
class TestJsonTextReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grammar_data();
    void grammar();
    void values_data();
    void values();
    void zeroHasNoSign();
    void escapedKeyIsBuffered();
    void skipGivesExactSpan();
    void uncheckedSkipFindsTheSameEnd_data();
    void uncheckedSkipFindsTheSameEnd();
    void uncheckedSkipFailsWithoutAnEnd();
    void failureIsSticky_data();
    void failureIsSticky();
    void neverReadsPastTheView();
    void randomNumbers();
    void mutatedTexts();
};

void TestJsonTextReader::grammar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const QString pair = QString::fromUtf16(u"[\"\U0001F600\"]");
    // The number rows mark the edges of the accepted range: the largest double and the smallest
    // normal one pass, while overflow, underflow and subnormal values are refused. The range is
    // judged on the final value. In "hundreds of digits" the 400 digits alone are near 7.8e399,
    // beyond a double, but e-300 brings them to about 7.8e99. A zero passes with whatever exponent
    // it has.
    const struct
    {
        const char *name;
        QString text;
        bool accepted;
    } rows[] = {
        {"empty object", "{}", true},
        {"empty array", "[]", true},
        {"white space everywhere", " \t\r\n{ \"a\" :\n[ 1 , { } , [ ] ] , \"b\" : null }\n ", true},
        {"all escapes", R"(["\"\\\/\b\f\n\r\t"])", true},
        {"unicode escapes", R"(["\u00e9\u00E9\u0041\u0000"])", true},
        {"escaped surrogate pair", R"(["\ud83d\ude00"])", true},
        {"raw surrogate pair", pair, true},
        {"noncharacter", QString::fromUtf16(u"[\"\uFFFE\uFDD0\"]"), true},
        {"literals", "[true,false,null]", true},
        {"numbers", "[0,-0,1e2,1E+2,1e-2,3.0,-0.0,0.5,-12.25e-3,123456789012345678901234567890]", true},
        {"integers past 2^53", "[9007199254740993,-9223372036854775808,-9223372036854775809]", true},
        {"extreme doubles", "[1.7976931348623157e308,2.2250738585072014e-308,0e-999]", true},
        {"zero with huge exponents", "[0e99999999999,0.000e-99999999999,-0E+5]", true},
        {"exact after scaling", "[1000000000000000000000e-21,123e-2,0.000001e6]", true},
        {"hundreds of digits", "[" + QString(400, u'7') + "." + QString(400, u'3') + "e-300]", true},
        {"huge exponent", "[1e99999999999]", false},
        {"tiny exponent", "[1e-99999999999]", false},
        {"duplicate keys", R"({"a":1,"b":2,"a":{"c":3}})", true},
        {"empty key", R"({"":1})", true},
        {"64 levels", nested(64), true},
        {"65 levels", nested(65), false},
        {"top-level number", "1", false},
        {"top-level string", "\"a\"", false},
        {"top-level literal", "true", false},
        {"empty text", "", false},
        {"only space", "  ", false},
        {"byte order mark", QChar(0xFEFF) + QString("[1]"), false},
        {"trailing comma in array", "[1,]", false},
        {"trailing comma in object", R"({"a":1,})", false},
        {"leading comma", "[,1]", false},
        {"missing comma", "[1 2]", false},
        {"missing colon", R"({"a" 1})", false},
        {"missing value", R"({"a":})", false},
        {"bare key", "{a:1}", false},
        {"number key", "{1:1}", false},
        {"garbage after the text", "[1]x", false},
        {"second value", "[1][2]", false},
        {"unclosed array", "[1", false},
        {"unclosed object", R"({"a":1)", false},
        {"unclosed string", R"(["abc)", false},
        {"mismatched close", "[1}", false},
        {"leading zero", "[01]", false},
        {"minus alone", "[-]", false},
        {"point without digits", "[1.]", false},
        {"point first", "[.5]", false},
        {"plus sign", "[+1]", false},
        {"exponent without digits", "[1e]", false},
        {"hex", "[0x10]", false},
        {"not a number", "[NaN]", false},
        {"infinity", "[Infinity]", false},
        {"overflow", "[1e400]", false},
        {"rounds to infinity", "[1.7976931348623159e308]", false},
        {"underflow", "[1e-400]", false},
        {"subnormal", "[4.9e-324]", false},
        {"unknown escape", R"(["\a"])", false},
        {"short unicode escape", R"(["\u12"])", false},
        {"bad hex digit", R"(["\u12g4"])", false},
        {"lone high escape", R"(["\ud83d"])", false},
        {"high escape then text", R"(["\ud83dx"])", false},
        {"lone low escape", R"(["\ude00"])", false},
        {"two high escapes", R"(["\ud83d\ud83d"])", false},
        {"raw lone high surrogate", QString("[\"") + QChar(0xD83D) + "\"]", false},
        {"raw lone low surrogate", QString("[\"") + QChar(0xDE00) + "\"]", false},
        {"escaped high, raw low", QString("[\"\\ud83d") + QChar(0xDE00) + "\"]", false},
        {"raw tab in a string", "[\"a\tb\"]", false},
        {"raw newline in a string", "[\"a\nb\"]", false},
        {"vertical tab as space", "[\v1]", false},
        {"short literal", "[tru]", false},
        {"literal with tail", "[truex]", false},
        {"capital literal", "[True]", false},
        {"single quotes", "['a']", false},
        {"comment", "[1/*x*/]", false},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.text << row.accepted;
}

void TestJsonTextReader::grammar()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const auto read = pullText(text);
    // Acceptance is compared with the table first; the value of an accepted text is then left to
    // QJsonDocument.
    QCOMPARE(read.has_value(), accepted);
    checkAgainstQt(text, read);
}

void TestJsonTextReader::values_data()
{
    QTest::addColumn<QString>("text");
    // The first item of the array in the text. The wrapping is needed because the reader refuses a
    // bare string or number at the top level.
    QTest::addColumn<QJsonValue>("expected");
    QTest::newRow("escapes") << R"(["\"\\\/\b\f\n\r\t"])" << QJsonValue("\"\\/\b\f\n\r\t");
    QTest::newRow("e acute, both cases")
        << R"(["\u00e9\u00C9"])" << QJsonValue(QString::fromUtf16(u"\u00e9\u00c9"));
    QTest::newRow("surrogate pair") << R"(["\ud83d\ude00!"])"
                                    << QJsonValue(QString::fromUtf16(u"\U0001F600!"));
    // The plain characters before the escape have to be kept when decoding starts, and those after
    // it added.
    QTest::newRow("escape after plain text") << R"(["abc\ndef"])" << QJsonValue("abc\ndef");
    // Joined from parts because a C string literal would end at the NUL.
    QTest::newRow("nul escape") << R"(["a\u0000b"])" << QJsonValue(QString("a") + QChar(0) + "b");
    QTest::newRow("exponent") << "[1e2]" << QJsonValue(100.0);
    QTest::newRow("negative exponent") << "[-25e-1]" << QJsonValue(-2.5);
    // Larger than a signed 64-bit integer can hold, so it has to be read as a double and rounded.
    QTest::newRow("long integer") << "[12345678901234567890]" << QJsonValue(12345678901234567890.0);
    // These are the first digits of the exact value of the double nearest to 0.1, so correct
    // rounding returns that very double.
    QTest::newRow("many digits") << "[0.1000000000000000055511151231257827]" << QJsonValue(0.1);
}

void TestJsonTextReader::values()
{
    QFETCH(QString, text);
    QFETCH(QJsonValue, expected);
    const auto read = pullText(text);
    // Stops the slot on a refused text, before the empty optional is dereferenced below.
    QVERIFY(read);
    QCOMPARE(dump(read->toArray().at(0)), dump(expected));
}

// QJsonDocument keeps integral numbers as integers, so every zero it reads is a positive one (a
// QJsonValue would hide the sign, hence the doubles straight from the reader).
void TestJsonTextReader::zeroHasNoSign()
{
    JsonTextReader r(u"[-0,-0.0,-0e3,-0.000E-7]");
    QVERIFY(r.enterArray());
    // An error would also end the loop, so the count proves that all four zeros were read.
    int count = 0;
    while (r.nextItem()) {
        // Starts at 1 so that a reader which reports success without writing the number is caught.
        double d = 1;
        QVERIFY(r.readNumber(d));
        QCOMPARE(d, 0.0);
        // Needed beside the comparison above, since -0.0 equals 0.0.
        QVERIFY(!std::signbit(d));
        ++count;
    }
    QCOMPARE(count, 4);
    QVERIFY(r.atEnd());
}

void TestJsonTextReader::escapedKeyIsBuffered()
{
    const QString text = R"({"plain":1,"k\u0065y":2})";
    JsonTextReader r(text);
    QVERIFY(r.enterObject());
    QStringView key;
    QVERIFY(r.nextKey(key));
    QCOMPARE(key, u"plain");
    // A key without escapes is a view into the text itself.
    QVERIFY(key.data() >= text.constData() && key.data() < text.constData() + text.size());
    double d;
    QVERIFY(r.readNumber(d));
    QVERIFY(r.nextKey(key));
    // The text holds no "key" in plain form, so this view must lie in storage other than the text.
    QCOMPARE(key, u"key");
    QVERIFY(r.readNumber(d));
    QCOMPARE(d, 2.0);
    QVERIFY(!r.nextKey(key));
    // Together with the false from nextKey this is the normal end of an object, not an error.
    QVERIFY(!r.failed());
    QVERIFY(r.atEnd());
}

void TestJsonTextReader::skipGivesExactSpan()
{
    const QString text = R"({"a": [1, {"b":"x\"y"}, -2.5e3] , "c" : "s", "d":null})";
    JsonTextReader r(text);
    QVERIFY(r.enterObject());
    QStringView key, span;
    QVERIFY(r.nextKey(key));
    QVERIFY(r.skipValue(&span));
    // The span starts at the bracket and ends with its partner: the space after the colon and the
    // one before the comma are left out. The escaped quote in "x\"y" must not end the string
    // early.
    QCOMPARE(span, uR"([1, {"b":"x\"y"}, -2.5e3])");
    QVERIFY(r.nextKey(key));
    QVERIFY(r.skipValue(&span));
    QCOMPARE(span, u"\"s\"");
    QVERIFY(r.nextKey(key));
    QCOMPARE(key, u"d");
    QVERIFY(r.skipValue(&span));
    QCOMPARE(span, u"null");
    QVERIFY(!r.nextKey(key));
    QVERIFY(r.atEnd());

    // Skipping is as strict as reading.
    JsonTextReader bad(uR"({"a":[1,{"b":01}]})");
    QVERIFY(bad.enterObject());
    QVERIFY(bad.nextKey(key));
    // The leading zero of 01 lies two levels inside the skipped value and is still refused.
    QVERIFY(!bad.skipValue(&span));
    QVERIFY(bad.failed());
}

void TestJsonTextReader::uncheckedSkipFindsTheSameEnd_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("array") << QString::fromUtf16(uR"([1, {"b":"x\"y"}, -2.5e3])") << true;
    QTest::newRow("nested") << QString::fromUtf16(uR"({"a":{"b":[null,false,{}]},"c":[[],{}]})") << true;
    // The brackets inside these strings do not balance, so counting them would end the skip in the
    // wrong place. The string "\\" ends with an escaped backslash, whose second half must not be
    // taken to escape the closing quote.
    QTest::newRow("brackets in strings") << QString::fromUtf16(uR"(["]}", "{[", "\\", "\"]"])") << true;
    QTest::newRow("text") << QString::fromUtf16(u"\"emoji 😀 \\u00e9 \\\" end\"") << true;
    QTest::newRow("number") << QString("-12.5e3") << true;
    QTest::newRow("literal") << QString("null") << true;
    QTest::newRow("empty object") << QString("{}") << true;
    // Leading zero and trailing comma break the grammar, but the braces and quotes still pair up.
    QTest::newRow("balanced, not JSON") << QString(R"({"b":01,})") << false;
}

// Skipping by brackets and quotes alone ends where the checked skip ends, on every valid value; a
// value that is not JSON but balanced goes through unread, for its reader to refuse.
void TestJsonTextReader::uncheckedSkipFindsTheSameEnd()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    // The space after the value checks that the span stops at the value, and the member "z" that
    // the reader can go on from there.
    const QString text = "{\"m\": " + value + " ,\"z\":1}";
    QStringView key, span;
    JsonTextReader unchecked(text);
    QVERIFY(unchecked.enterObject());
    QVERIFY(unchecked.nextKey(key));
    QVERIFY(unchecked.skipValueUnchecked(span));
    QCOMPARE(span.toString(), value);
    QVERIFY(unchecked.nextKey(key));
    QCOMPARE(key, u"z");
    JsonTextReader checked(text);
    QVERIFY(checked.enterObject());
    QVERIFY(checked.nextKey(key));
    QStringView checkedSpan;
    // The valid column is the expected result of the checked skip alone; the unchecked one had to
    // succeed on every row.
    QCOMPARE(checked.skipValue(&checkedSpan), valid);
    if (valid)
        QCOMPARE(checkedSpan, span);
}

void TestJsonTextReader::uncheckedSkipFailsWithoutAnEnd()
{
    // The first three texts break off inside a string, inside open brackets and right after a
    // backslash. The last one is properly closed, but its 600 levels are more than the unchecked
    // skip follows.
    for (const QString &text :
         {QString(R"({"m": "abc)"), QString(R"({"m": [1, {"a": 2})"), QString(R"({"m": "a\)"),
          QString(R"({"m": )") + QString(600, u'[') + QString(600, u']') + "}"}) {
        JsonTextReader r(text);
        QStringView key, span;
        QVERIFY(r.enterObject());
        QVERIFY(r.nextKey(key));
        // The message is cut to 40 characters because the nested text has 1200 brackets.
        QVERIFY2(!r.skipValueUnchecked(span), qPrintable(text.left(40)));
        QVERIFY(r.failed());
    }
}

void TestJsonTextReader::failureIsSticky_data()
{
    QTest::addColumn<QString>("text");
    // Picks the sequence of calls in the switch of failureIsSticky, so a new row needs a case
    // there.
    QTest::addColumn<int>("misuse");
    QTest::newRow("error in the text") << R"({"a":tru,"b":1})" << 0;
    QTest::newRow("key asked in an array") << "[1]" << 1;
    QTest::newRow("second value for one key") << R"({"a":1,"b":2})" << 2;
    QTest::newRow("key asked before the value") << R"({"a":1,"b":2})" << 3;
    QTest::newRow("number for a key") << R"({"a":1,2:3})" << 4;
}

void TestJsonTextReader::failureIsSticky()
{
    QFETCH(QString, text);
    QFETCH(int, misuse);
    JsonTextReader r(text);
    QStringView key;
    double d;
    bool b;
    switch (misuse) {
    case 0:
        QVERIFY(r.enterObject());
        QVERIFY(r.nextKey(key));
        // The literal breaks off at "tru", so the failure comes from the text and not from the
        // calls.
        QVERIFY(!r.readBool(b));
        break;
    case 1:
        QVERIFY(r.enterArray());
        // The text is valid here; asking for a key inside an array is enough to fail the reader.
        QVERIFY(!r.nextKey(key));
        break;
    case 2:
        QVERIFY(r.enterObject());
        QVERIFY(r.nextKey(key));
        QVERIFY(r.readNumber(d));
        // The value of "a" is used up and a comma comes next, so a second read without nextKey
        // fails.
        QVERIFY(!r.readNumber(d));
        break;
    case 3:
        QVERIFY(r.enterObject());
        QVERIFY(r.nextKey(key));
        // The value of "a" has not been read or skipped, so the reader does not move on to "b" by
        // itself.
        QVERIFY(!r.nextKey(key));
        break;
    case 4:
        QVERIFY(r.enterObject());
        QVERIFY(r.nextKey(key));
        QVERIFY(r.readNumber(d));
        QVERIFY(!r.nextKey(key));
        break;
    }
    QVERIFY(r.failed());
    // From here on the row no longer matters: after any of the failures peek gives Invalid, reads,
    // skips and steps are refused, and atEnd is false as well. A caller may therefore check
    // failed() once after a series of calls.
    QCOMPARE(r.peek(), Kind::Invalid);
    QVERIFY(!r.nextKey(key));
    QVERIFY(!r.nextItem());
    QVERIFY(!r.readNumber(d));
    QVERIFY(!r.skipValue());
    QVERIFY(!r.atEnd());
    QVERIFY(r.failed());
}

// Every prefix of a valid text, cut out of the whole one, is refused: the reader stops at the end
// of its view even where the text beyond it would complete the value.
void TestJsonTextReader::neverReadsPastTheView()
{
    const QString text = QString::fromUtf16(
        uR"({"id":"m1","n":-12.5e1,"t":true,"f":false,"z":null,"s":"a\u00e9\ud83d\ude00\n","l":[[],{}],"e":"😀"})");
    // Shows that the whole text is valid, so that a refusal below can come only from the cut.
    QVERIFY(pullText(text));
    // Starts with the empty prefix and stops one short of the full text. Each prefix lacks the
    // final brace, so none of them is a complete value.
    for (qsizetype cut = 0; cut < text.size(); ++cut) {
        // A view and not a copy: the characters after the cut stay in memory, where a reader that
        // ran past its end would find them.
        const QStringView prefix = QStringView(text).left(cut);
        JsonTextReader r(prefix);
        auto read = pull(r);
        QVERIFY2(!read || !r.atEnd(), qPrintable(prefix.toString()));
        // Skipping stops at the end of the view as well.
        JsonTextReader s(prefix);
        QVERIFY2(!s.skipValue(), qPrintable(prefix.toString()));
    }
}

// Numbers of every shape: whatever the reader accepts is the very double QJsonDocument gives.
void TestJsonTextReader::randomNumbers()
{
    // A fixed seed, so that a failure can be repeated.
    QRandomGenerator rng(20261220);
    auto digits = [&](int n) {
        QString out;
        for (int i = 0; i < n; ++i)
            out += QChar(u'0' + rng.bounded(10));
        return out;
    };
    int accepted = 0;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        QString n = rng.bounded(2) ? "-" : "";
        // Two times in three the length is 1 to 4 digits, otherwise 1 to 25, which goes past the
        // 17 digits a double needs.
        const QString whole = digits(1 + rng.bounded(rng.bounded(3) ? 4 : 25));
        // Drops one leading zero, so "07" becomes "7". "007" becomes "07", which is still not
        // valid JSON and has to be refused.
        n += whole.size() > 1 && whole[0] == u'0' ? whole.mid(1) : whole;
        if (rng.bounded(2))
            n += '.' + digits(1 + rng.bounded(rng.bounded(3) ? 4 : 25));
        // One number in three gets an exponent. It is mostly below 30 but can reach 419, beyond
        // the range of a double, so that overflow and underflow occur too.
        if (rng.bounded(3) == 0)
            n += QString(rng.bounded(2) ? "e" : "E") + (rng.bounded(2) ? "-" : "") +
                 QString::number(rng.bounded(rng.bounded(4) ? 30 : 420));
        const QString text = '[' + n + ']';
        const auto read = pullText(text);
        if (read)
            ++accepted;
        checkAgainstQt(text, read);
        // Ends the test at the first mismatch instead of reporting it again for later numbers.
        if (QTest::currentTestFailed())
            return;
    }
    // More than 18000 of the 20000 numbers must be accepted; the rest leaves room for leftover
    // leading zeros and values out of range.
    QVERIFY2(accepted > count * 9 / 10, qPrintable(QString::number(accepted)));
}

// Valid texts, damaged at random: when the reader still accepts one, QJsonDocument does too and
// reads the same value.
void TestJsonTextReader::mutatedTexts()
{
    const QStringList corpus = {
        QString::fromUtf16(uR"({"id":"m1","n":[1,-0,2.5e3,1E-2],"s":"a\"b\\c\u00e9\ud83d\ude00","t":true})"),
        R"([{"a":{"b":[null,false,{}]}},[],"x",{"k\u0065y":"v","key":0}])",
        QString::fromUtf16(u"{ \"emoji\" : \"😀👍\" , \"list\" : [ \"a\" , \"b\" ] , \"deep\" : [[[[1]]]] }"),
    };
    // Made of characters the grammar gives a meaning to, the letters of the literals and escapes,
    // and a few that are awkward in strings: halves of a surrogate pair and a control character.
    const QString alphabet =
        QString::fromUtf16(u"{}[],:\"\\ \t\n0123456789.eE+-truefalsnu/bfnrtx\u00e9\U0001F600") +
        QChar(0xD83D) + QChar(0xDE00) + QChar(0x01);
    QRandomGenerator rng(7);
    int accepted = 0;
    // More than 30000 / 20 = 1500 damaged texts must still be accepted at the end.
    const int count = 30000;
    for (int i = 0; i < count; ++i) {
        // A copy, because damageText changes the text in place and the corpus has to stay whole
        // for later rounds.
        QString text = corpus[rng.bounded(corpus.size())];
        damageText(text, alphabet, 1 + rng.bounded(3), 5, rng);
        const auto read = pullText(text);
        if (read)
            ++accepted;
        checkAgainstQt(text, read);
        if (QTest::currentTestFailed())
            return;
    }
    // Enough damaged texts stay valid for the check to mean something.
    QVERIFY2(accepted > count / 20, qPrintable(QString::number(accepted)));
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestJsonTextReader)
#include "tst_jsontextreader.moc"
