/*
 * Reads JSON text token by token through a cursor, m_pos, that only moves forward. enterObject()
 * and enterArray() open a level, nextKey() and nextItem() step through its members, and a read or
 * skip call must consume each value before the next step. m_valueAllowed enforces that order,
 * m_depth and two bit sets describe the open levels, and the first failure sets m_failed, which
 * ends all further reading. Strings without escapes are views into the text; others are decoded
 * into one shared buffer. A caller checks atEnd() last, as nothing else looks at what follows the
 * outer value.
 */
#include "client/util/JsonTextReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <limits>

namespace calvex {

namespace {

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Four hex digits at p (the caller checked they are in the text); false when one is not.
bool hex4(const char16_t *p, char16_t &out)
{
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const char16_t c = p[i];
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Each digit moves the earlier ones up by four bits: 00e9 gives 0, 0, 0xE and then 0xE9.
        v = v << 4 | d;
    }
    out = char16_t(v);
    return true;
}

// A character that can stand in a string as it is, alone: not a quote, a backslash, a control
// character or half of a surrogate pair.
bool plain(char16_t c)
{
    return c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF);
}

// The first character from p on that is not plain, or end. Strings are most of a message's text,
// so this looks at eight characters at a time.
inline __attribute__((always_inline)) const char16_t *plainRun(const char16_t *p, const char16_t *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    // The surrogates D800 to DFFF are the units whose top five bits are 11011, so one mask and one
    // comparison find both halves.
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash));
        // Saturating subtraction leaves zero exactly for the control characters.
        special = _mm_or_si128(special, _mm_cmpeq_epi16(_mm_subs_epu16(v, lastControl), _mm_setzero_si128()));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate));
        // The mask has two bits per 16-bit unit, hence the halving: when the third unit is the
        // first special one, bits 4 and 5 are set, ctz gives 4 and the result is p + 2.
        if (const int mask = _mm_movemask_epi8(special))
            return p + __builtin_ctz(unsigned(mask)) / 2;
        p += 8;
    }
#endif
    while (p < end && plain(*p))
        ++p;
    return p;
}

bool matches(const char16_t *p, const char16_t *end, const char *word, int n)
{
    if (end - p < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (p[i] != char16_t(word[i]))
            return false;
    }
    return true;
}

} // namespace

// Keeps pointers only, so the text must outlive the reader and the views taken from it.
JsonTextReader::JsonTextReader(QStringView text) : m_pos(text.utf16()), m_end(text.utf16() + text.size()) {}

bool JsonTextReader::push(bool object)
{
    // m_depth is a bit position in a 64-bit word, so a 65th level would shift past its end.
    if (m_depth == MaxDepth)
        return fail();
    ++m_pos;
    const quint64 bit = quint64(1) << m_depth;
    // The object bit is written both ways because an earlier sibling at this depth may have left
    // it set: in [{},[]] the inner array reuses the bit of the object.
    m_objectBits = object ? (m_objectBits | bit) : (m_objectBits & ~bit);
    m_firstBits |= bit;
    ++m_depth;
    m_valueAllowed = false;
    return true;
}

bool JsonTextReader::enterObject()
{
    if (!beginValue() || *m_pos != u'{')
        return fail();
    return push(true);
}

bool JsonTextReader::enterArray()
{
    if (!beginValue() || *m_pos != u'[')
        return fail();
    return push(false);
}

bool JsonTextReader::stepToMember(char16_t close, bool object)
{
    // Fails when a value was due but has not been read, and when the open level is of the other
    // kind, so nextItem() cannot walk an object. The depth test has to come before
    // isObjectLevel(), which would shift by -1 at depth 0.
    if (m_failed || m_valueAllowed || m_depth == 0 || isObjectLevel() != object)
        return fail();
    skipSpace();
    if (m_pos == m_end)
        return fail();
    if (*m_pos == close) {
        // m_valueAllowed stays false on leaving a level, so the container just closed counts as
        // the finished value of its parent.
        ++m_pos;
        --m_depth;
        return false;
    }
    if (!isFirstAtLevel()) {
        if (*m_pos != u',')
            return fail();
        ++m_pos;
        skipSpace();
        // A trailing comma: QJsonDocument refuses it too.
        if (m_pos == m_end || *m_pos == close)
            return fail();
    }
    m_firstBits &= ~(quint64(1) << (m_depth - 1));
    return true;
}

bool JsonTextReader::nextKey(QStringView &key, QStringView expected, bool *isExpected)
{
    if (!stepToMember(u'}', true))
        return false;
    if (*m_pos != u'"')
        return fail();
    const qsizetype n = expected.size();
    if (isExpected)
        *isExpected = false;
    // The length test comes first, as it keeps the characters compared inside the text. For an
    // expected key id, n is 2: the closing quote must be at m_pos[3], and the cursor moves on by
    // 4. A key written with escapes misses this test and is scanned, so isExpected can be false
    // although the decoded key equals the expected one.
    if (n > 0 && m_end - m_pos > n + 1 && m_pos[n + 1] == u'"' &&
        std::memcmp(m_pos + 1, expected.utf16(), n * sizeof(char16_t)) == 0) {
        key = QStringView(m_pos + 1, n);
        m_pos += n + 2;
        if (isExpected)
            *isExpected = true;
    } else if (!scanString(key)) {
        return false;
    }
    skipSpace();
    if (m_pos == m_end || *m_pos != u':')
        return fail();
    ++m_pos;
    m_valueAllowed = true;
    return true;
}

bool JsonTextReader::nextItem()
{
    if (!stepToMember(u']', false))
        return false;
    m_valueAllowed = true;
    return true;
}

// m_pos is at the opening quote.
bool JsonTextReader::scanString(QStringView &out)
{
    const char16_t *start = m_pos + 1;
    const char16_t *p = start;
    // The common case: plain characters and surrogate pairs up to the closing quote, read in place.
    for (;;) {
        p = plainRun(p, m_end);
        if (p == m_end)
            return fail();
        const char16_t c = *p;
        if (c == u'"') {
            out = QStringView(start, p - start);
            m_pos = p + 1;
            m_valueAllowed = false;
            return true;
        }
        // plainRun() stops at any surrogate, so a complete pair has to be stepped over here.
        if (isHigh(c) && p + 1 < m_end && isLow(p[1])) {
            p += 2;
            continue;
        }
        if (c == u'\\')
            return scanEscaped(start, p, out);
        // A raw control character or a lone surrogate.
        return fail();
    }
}

// The string from `start` has escapes, the first at `p`: unescaped into the reader's buffer.
bool JsonTextReader::scanEscaped(const char16_t *start, const char16_t *p, QStringView &out)
{
    // The plain text before the first escape has been scanned already and is copied in one go. An
    // earlier view into the buffer is overwritten from here on.
    m_buffer.resize(0);
    m_buffer.append(start, p - start);
    while (p < m_end) {
        const char16_t c = *p;
        if (c == u'"') {
            out = QStringView(m_buffer.constData(), m_buffer.size());
            m_pos = p + 1;
            m_valueAllowed = false;
            return true;
        }
        if (c != u'\\') {
            // plainRun() makes no progress when c itself is special, and then only a surrogate
            // pair can still be accepted.
            const char16_t *run = p;
            p = plainRun(p, m_end);
            if (p > run) {
                m_buffer.append(run, p - run);
                continue;
            }
            if (isHigh(c) && p + 1 < m_end && isLow(p[1])) {
                m_buffer.append(p, 2);
                p += 2;
                continue;
            }
            return fail();
        }
        if (m_end - p < 2)
            return fail();
        char16_t decoded;
        switch (p[1]) {
        case u'"':
            decoded = u'"';
            break;
        case u'\\':
            decoded = u'\\';
            break;
        case u'/':
            decoded = u'/';
            break;
        case u'b':
            decoded = u'\b';
            break;
        case u'f':
            decoded = u'\f';
            break;
        case u'n':
            decoded = u'\n';
            break;
        case u'r':
            decoded = u'\r';
            break;
        case u't':
            decoded = u'\t';
            break;
        case u'u': {
            if (m_end - p < 6 || !hex4(p + 2, decoded))
                return fail();
            p += 6;
            if (isLow(decoded))
                return fail();
            if (isHigh(decoded)) {
                // Only a pair of escapes makes a character; half a pair is refused.
                char16_t low;
                if (m_end - p < 6 || p[0] != u'\\' || p[1] != u'u' || !hex4(p + 2, low) || !isLow(low))
                    return fail();
                m_buffer.append(decoded);
                decoded = low;
                p += 6;
            }
            m_buffer.append(decoded);
            continue;
        }
        default:
            return fail();
        }
        m_buffer.append(decoded);
        p += 2;
    }
    return fail();
}

bool JsonTextReader::readString(QString &out)
{
    QStringView view;
    if (!readStringView(view))
        return false;
    out = view.toString();
    return true;
}

bool JsonTextReader::readNumber(double &out)
{
    if (!beginScalar())
        return fail();
    const char16_t *start = m_pos;
    const char16_t *p = m_pos;
    const bool negative = *p == u'-';
    if (negative)
        ++p;
    if (p == m_end || !digit(*p))
        return fail();
    quint64 mantissa = 0;
    int digits = 0;
    // Tells a written zero such as 0.00, which is accepted, from digits too small for a double,
    // which are refused.
    bool nonZero = false;
    // A leading zero ends the integer part, so 01 is read as 0, and the next step to a member
    // fails at the 1, where a comma or a closing bracket must stand.
    if (*p == u'0') {
        ++p;
    } else {
        while (p < m_end && digit(*p)) {
            // A long run of digits can wrap this, but it is used only up to 15 digits, where the
            // largest value, 999999999999999, is below 2^53.
            mantissa = mantissa * 10 + (*p - u'0');
            ++digits;
            ++p;
        }
        nonZero = true;
    }
    bool plainInteger = true;
    if (p < m_end && *p == u'.') {
        plainInteger = false;
        ++p;
        if (p == m_end || !digit(*p))
            return fail();
        while (p < m_end && digit(*p)) {
            nonZero = nonZero || *p != u'0';
            ++p;
        }
    }
    if (p < m_end && (*p == u'e' || *p == u'E')) {
        plainInteger = false;
        ++p;
        if (p < m_end && (*p == u'+' || *p == u'-'))
            ++p;
        if (p == m_end || !digit(*p))
            return fail();
        while (p < m_end && digit(*p))
            ++p;
    }
    double value;
    if (plainInteger && digits <= 15) {
        // Exact in a double: no rounding question to settle.
        value = negative ? -double(mantissa) : double(mantissa);
    } else {
        // Digits, sign, point and exponent only: the text is plain ASCII.
        QVarLengthArray<char, 64> ascii(p - start);
        for (qsizetype i = 0; i < ascii.size(); ++i)
            ascii[i] = char(start[i]);
        const auto result = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
        if (result.ec != std::errc() || result.ptr != ascii.constData() + ascii.size() ||
            !std::isfinite(value))
            return fail();
        // QJsonDocument refuses what underflows to zero; subnormals are left to it as well.
        if (value == 0 ? nonZero : std::fabs(value) < std::numeric_limits<double>::min())
            return fail();
    }
    // QJsonDocument keeps integral values as integers, so a negative zero comes out as 0.
    if (value == 0)
        value = 0;
    out = value;
    m_pos = p;
    m_valueAllowed = false;
    return true;
}

bool JsonTextReader::readBool(bool &out)
{
    if (!beginScalar())
        return fail();
    // Only the word itself is matched: for truex the cursor stops at the x, and the next step to a
    // member refuses it.
    if (matches(m_pos, m_end, "true", 4)) {
        out = true;
        m_pos += 4;
    } else if (matches(m_pos, m_end, "false", 5)) {
        out = false;
        m_pos += 5;
    } else {
        return fail();
    }
    m_valueAllowed = false;
    return true;
}

bool JsonTextReader::readNull()
{
    if (!beginScalar() || !matches(m_pos, m_end, "null", 4))
        return fail();
    m_pos += 4;
    m_valueAllowed = false;
    return true;
}

bool JsonTextReader::skipValue(QStringView *span)
{
    if (!beginValue())
        return false;
    const char16_t *start = m_pos;
    // Nested containers are walked in a loop, not by recursion: the value is complete once the
    // depth is back at base. For [1,[2]] the depth rises by one, then by two, and returns to base
    // at the last bracket, so the span covers all seven characters.
    const int base = m_depth;
    for (;;) {
        // A value starts here.
        bool ok = false;
        switch (peek()) {
        case Kind::Object:
            ok = enterObject();
            break;
        case Kind::Array:
            ok = enterArray();
            break;
        case Kind::String: {
            QStringView ignored;
            ok = readStringView(ignored);
            break;
        }
        case Kind::Number: {
            double ignored;
            ok = readNumber(ignored);
            break;
        }
        case Kind::Bool: {
            bool ignored;
            ok = readBool(ignored);
            break;
        }
        case Kind::Null:
            ok = readNull();
            break;
        case Kind::Invalid:
            ok = fail();
            break;
        }
        if (!ok)
            return false;
        // On to the next value inside the containers opened here, closing those that end.
        for (;;) {
            if (m_depth == base) {
                if (span)
                    *span = QStringView(start, m_pos - start);
                return true;
            }
            QStringView key;
            // False means either a closed level, and then the depth is tested again, or an error,
            // which m_failed tells apart.
            const bool more = isObjectLevel() ? nextKey(key) : nextItem();
            if (more)
                break;
            if (m_failed)
                return false;
        }
    }
}

bool JsonTextReader::readParsedValue(QJsonValue &out)
{
    QStringView span;
    // The strict skip runs first, so a value this reader refuses, such as one nested beyond
    // MaxDepth, is not handed to QJsonDocument here.
    return skipValue(&span) && parseValueText(span, out);
}

bool JsonTextReader::parseValueText(QStringView text, QJsonValue &out)
{
    if (text.isEmpty())
        return false;
    const bool container = text.front() == u'{' || text.front() == u'[';
    const QByteArray utf8 = container ? text.toUtf8() : '[' + text.toUtf8() + ']';
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    if (!container)
        out = doc.array().at(0);
    else if (doc.isObject())
        out = doc.object();
    else
        out = doc.array();
    return true;
}

bool JsonTextReader::skipValueUnchecked(QStringView &span)
{
    if (!beginValue())
        return false;
    const char16_t *const start = m_pos;
    const char16_t *p = m_pos;
    // Counts opening and closing brackets without comparing their kinds. A number or literal stays
    // at depth 0 and ends before a comma, white space or closing bracket, which is left unread.
    int depth = 0;
    while (p < m_end) {
        const char16_t c = *p;
        if (c == u'"') {
            // To the closing quote, past escaped characters.
            ++p;
            for (;;) {
                p = plainRun(p, m_end);
                if (p >= m_end)
                    return fail();
                if (*p == u'"')
                    break;
                // Steps over both characters of an escape, so that \" does not end the string; a
                // surrogate or control character is passed singly.
                p += *p == u'\\' ? 2 : 1;
            }
            ++p;
            if (depth == 0)
                break;
        } else if (c == u'{' || c == u'[') {
            if (++depth > MaxUncheckedDepth)
                return fail();
            ++p;
        } else if (c == u'}' || c == u']') {
            // At the top, the bracket closes the enclosing container: the value ended before it.
            if (depth == 0)
                break;
            ++p;
            if (--depth == 0)
                break;
        } else if (depth == 0 && (c == u',' || c == u' ' || c == u'\n' || c == u'\r' || c == u'\t')) {
            break;
        } else {
            ++p;
        }
    }
    // Catches a text that ended inside an open container, and a missing value such as the one
    // before the comma in [,1].
    if (depth != 0 || p == start)
        return fail();
    span = QStringView(start, p - start);
    m_pos = p;
    m_valueAllowed = false;
    return true;
}

bool JsonTextReader::atEnd()
{
    if (m_failed)
        return false;
    skipSpace();
    return m_pos == m_end;
}

} // namespace calvex
