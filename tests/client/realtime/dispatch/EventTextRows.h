/*
 * Fills a Qt Test data table with JSON event texts and, beside each, whether the text reader is
 * expected to take it. The rows it should take come first and vary the layout, escapes, extra keys
 * and field types around a new_message event. The rows it should refuse follow, with a wrong,
 * absent or repeated part, or with text that is not one whole JSON object.
 */
#pragma once

// The event texts of tst_eventtext.cpp, kept apart: Qt 6.4's moc misreads raw string literals.

#include <QString>
#include <QTest>

// Columns "text" (an event's JSON text) and "read" (whether the text reader takes it).
inline void addEventTextRows(const QString &other)
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    // Both the message object and the event around it are left open here, so a row adds "}}" to
    // finish a text or leaves the braces off to break it. The j delimiter is needed because the
    // mention's closing bracket is followed by a quote, which would end a plain raw string early.
    const QString m = R"j("message":{"channelId":"c1","content":"**Hi** @[Ann](aa-11)","createdAt":)j"
                      R"("2026-03-01T10:00:00.000Z","id":"m1","senderId":"s1","senderName":"Sam")";
    QTest::newRow("as the server sorts it") << "{" + m + R"(},"seq":4,"type":"new_message"})" << true;
    // The nested "origin" value stands before the message, so the reader has to step over a whole
    // object to reach it. The space after the last brace is allowed, unlike the x in "trailing
    // text".
    QTest::newRow("type first, spaces, more fields")
        << " { \"type\" : \"new_message\" ,\n\t\"channelId\":\"c1\", \"seq\": 7.0, \"origin\": {\"via\": [1, "
           "null, true]}, " +
               m + "} } "
        << true;
    QTest::newRow("escapes, accents, emoji")
        << R"({"type":"new_message","message":{"id":"m1","channelId":"c1","senderId":"s1",)"
           R"("content":"\"q\" \u00e9t\u00E9 \ud83d\ude00 \\ \/ \b\f\n\r\t é 😀","createdAt":"2026-03-01T10:00:00Z"}})"
        << true;
    QTest::newRow("agent with attachments and unknown keys")
        << R"({"type":"new_message","message":{"id":"m1","channelId":"c1","senderId":"s1",)"
           R"("senderType":"Agents::Agent","content":"done","createdAt":"2026-03-01T10:00:00.000Z",)"
           R"("attachments":[{"id":"a1","filename":"r.pdf","byteSize":12}],"reactions":[{"emoji":"👍",)"
           R"("count":1,"actorIds":["u1"]}],"future":{"x":[1,2.5,-0,1e2]},"pinned":true}})"
        << true;
    QTest::newRow("thread reply")
        << R"({"type":"new_message","message":{"id":"m1","channelId":"c1","senderId":"s1",)"
           R"("parentId":"m0","content":"reply","createdAt":"2026-03-01T10:00:00.000Z"}})"
        << true;
    // The id is pasted in unescaped, so it must hold no quotes or backslashes. Being meant for
    // someone else is no reason to refuse the text.
    QTest::newRow("notice for another member")
        << R"({"type":"new_message","message":{"id":"m1","channelId":"c1","senderId":"s1",)"
           R"("content":"psst","createdAt":"2026-03-01T10:00:00.000Z","metadata":{"visibleTo":")" +
               other + R"("}}})"
        << true;
    QTest::newRow("without id") << R"({"type":"new_message","message":{"channelId":"c1","content":"x"}})"
                                << true;
    QTest::newRow("mistyped fields")
        << R"({"type":"new_message","message":{"id":"m1","channelId":"c1","senderId":7,"content":["x"],)"
           R"("createdAt":"2026-03-01T10:00:00.000Z","threadRepliesCount":"3","pinned":"yes"}})"
        << true;
    QTest::newRow("another event") << R"({"type":"message_updated",)" + m + "}}" << false;
    QTest::newRow("no type") << "{" + m + "}}" << false;
    // Both values are the same and right, yet the repeated key alone is enough for refusal.
    QTest::newRow("type twice") << R"({"type":"new_message","type":"new_message",)" + m + "}}" << false;
    QTest::newRow("message twice") << R"({"type":"new_message",)" + m + "}," + m + "}}" << false;
    QTest::newRow("message not an object") << R"({"type":"new_message","message":"m1"})" << false;
    QTest::newRow("trailing text") << R"({"type":"new_message",)" + m + "}} x" << false;
    QTest::newRow("cut short") << R"({"type":"new_message",)" + m << false;
    QTest::newRow("not an object") << R"(["new_message"])" << false;
    QTest::newRow("empty") << QString() << false;
}
