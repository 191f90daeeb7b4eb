#pragma once

// A strict, one-pass pull reader over JSON text held as UTF-16. Live events arrive as QString
// frames; reading records straight from the text skips building a QJsonDocument whose objects
// are slow to read back. The reader is a fast path: whatever it refuses, callers parse with
// QJsonDocument instead, so it refuses anything it is not sure of (raw control characters, lone
// surrogates, escapes outside the standard set, nesting deeper than MaxDepth, numbers that
// overflow or underflow, a whole text that is not an object or an array) and never accepts a
// text QJsonDocument::fromJson would reject. Values come out exactly as QJsonDocument gives them.

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace calvex {

class JsonTextReader
{
public:
    enum class Kind { Object, Array, String, Number, Bool, Null, Invalid };
    static constexpr int MaxDepth = 64;

    explicit JsonTextReader(QStringView text);

    // Kind of the next value (skips white space); Invalid where no value may start.
    Kind peek()
    {
        if (m_failed || !m_valueAllowed)
            return Kind::Invalid;
        skipSpace();
        if (m_pos == m_end)
            return Kind::Invalid;
        switch (*m_pos) {
        case u'{':
            return Kind::Object;
        case u'[':
            return Kind::Array;
        case u'"':
            return Kind::String;
        case u't':
        case u'f':
            return Kind::Bool;
        case u'n':
            return Kind::Null;
        case u'-':
            return Kind::Number;
        default:
            return digit(*m_pos) ? Kind::Number : Kind::Invalid;
        }
    }
    // Consumes '{' of the next value and enters the object.
    bool enterObject();
    // Next key of the current object, consuming ':'; false at '}' (consumed) or on error. The view
    // points into the text, or into a buffer of the reader (valid until the next call) when the
    // key has escapes.
    bool nextKey(QStringView &key) { return nextKey(key, {}, nullptr); }
    // The same, given the key the caller expects (plain text, no quote or backslash): when the text
    // has exactly that key, it is matched in place and `isExpected` is set, saving the scan.
    bool nextKey(QStringView &key, QStringView expected, bool *isExpected);
    // Consumes '[' of the next value and enters the array.
    bool enterArray();
    // True while the current array has another item; false at ']' (consumed) or on error.
    bool nextItem();
    // The next value as a string, unescaped.
    bool readString(QString &out);
    // The same as a view, into the text or the reader's buffer (valid until the next call).
    bool readStringView(QStringView &out)
    {
        if (!beginScalar() || *m_pos != u'"')
            return fail();
        return scanString(out);
    }
    // The next value as a number, the same double QJsonDocument gives.
    bool readNumber(double &out);
    bool readBool(bool &out);
    bool readNull();
    // Skips one whole value, checking it as strictly as reading it would; `span` gets its exact text.
    bool skipValue(QStringView *span = nullptr);
    // The next value as QJsonDocument gives it, parsed by QJsonDocument from its exact text: for
    // values read rarely whose meaning must stay exactly that of the parsed document.
    bool readParsedValue(QJsonValue &out);
    // One value's exact text parsed by QJsonDocument (which reads only objects and arrays, so a
    // scalar is read as an array's one item); false when it is not JSON.
    static bool parseValueText(QStringView text, QJsonValue &out);
    // Skips one value by its quotes and brackets alone, without checking what lies between them,
    // at a fraction of the cost: only for a caller that hands the span on to be read, and so
    // checked, again before anything trusts it. Fails where no value can end: the text ends first,
    // or nesting passes MaxUncheckedDepth.
    bool skipValueUnchecked(QStringView &span);
    static constexpr int MaxUncheckedDepth = 512;
    // Only white space remains.
    bool atEnd();
    // Sticky: after any error every later call fails.
    bool failed() const { return m_failed; }

private:
    // The hot calls are defined here so that record readers inline them.
    static bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
    bool fail()
    {
        m_failed = true;
        return false;
    }
    void skipSpace()
    {
        // Texts written by programs mostly have no white space between tokens at all.
        if (m_pos<m_end && * m_pos> u' ')
            return;
        while (m_pos < m_end && (*m_pos == u' ' || *m_pos == u'\n' || *m_pos == u'\r' || *m_pos == u'\t'))
            ++m_pos;
    }
    // Skips white space and checks that a value may start here.
    bool beginValue()
    {
        if (m_failed || !m_valueAllowed)
            return fail();
        skipSpace();
        if (m_pos == m_end)
            return fail();
        return true;
    }
    // The same for a string, a number or a literal, which QJsonDocument reads only inside a container.
    bool beginScalar() { return m_depth == 0 ? fail() : beginValue(); }
    bool scanString(QStringView &out);
    bool scanEscaped(const char16_t *start, const char16_t *p, QStringView &out);
    bool isObjectLevel() const { return (m_objectBits >> (m_depth - 1)) & 1; }
    bool isFirstAtLevel() const { return (m_firstBits >> (m_depth - 1)) & 1; }
    bool push(bool object);
    // Steps to the next member of the open object or array: past "," after the first one. False at
    // its closing `close` (consumed, the level left) or on error.
    bool stepToMember(char16_t close, bool object);

    const char16_t *m_pos;
    const char16_t *m_end;
    int m_depth = 0;
    bool m_failed = false;
    // A value may start here: at the top before anything was read, after a key, after nextItem().
    bool m_valueAllowed = true;
    // One bit per open level: an object (or an array), and whether it has had no member yet.
    quint64 m_objectBits = 0;
    quint64 m_firstBits = 0;
    // Unescaped texts; inline room for the usual multi-line message, so escapes cost no allocation.
    QVarLengthArray<char16_t, 512> m_buffer;
};

} // namespace calvex
