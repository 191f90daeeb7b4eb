#pragma once

// The machinery every record shares: each record lists its wire keys once, as a table of
// FieldSpec, and readRecord / mergeRecord / writeRecord do the rest. Absent and null values both
// leave a field at its default; a value of the wrong type does too, so a malformed reply yields a
// usable record instead of a crash. Keys a record does not model go to its `extra` object, which
// is what keeps a record "as received" and a shallow merge exact.

#include "client/util/JsonTextReader.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace calvex::records {

// n UTF-16 code units at a and b are equal. Inlined, four units per step: keys and interned texts
// are short, so a call to memcmp would cost more than the comparison.
inline bool sameUtf16(const void *a, const void *b, qsizetype n)
{
    const char *x = static_cast<const char *>(a);
    const char *y = static_cast<const char *>(b);
    qsizetype bytes = n * 2;
    for (; bytes >= 8; bytes -= 8, x += 8, y += 8) {
        quint64 u, v;
        std::memcpy(&u, x, 8);
        std::memcpy(&v, y, 8);
        if (u != v)
            return false;
    }
    for (; bytes > 0; bytes -= 2, x += 2, y += 2) {
        quint16 u, v;
        std::memcpy(&u, x, 2);
        std::memcpy(&v, y, 2);
        if (u != v)
            return false;
    }
    return true;
}

// Low-cardinality texts (channel ids, sender names, actor types, emoji) are shared between the
// records that hold them, so a page of messages from three people costs three copies, not fifty.
// Each interned field keeps the few values it saw last: a hit costs one comparison, no hashing,
// and a miss only loses the sharing.
class InternCache
{
public:
    QString intern(const QString &text)
    {
        if (!internable(text))
            return text;
        for (const Entry &seen : m_seen) {
            if (seen.text == text)
                return seen.text;
        }
        remember(text);
        return text;
    }

    // The text of a JSON string value, compared in its parsed document first: a value seen before
    // is shared without ever being copied out of the document.
    QString intern(const QCborValue &raw, const QJsonValue &value)
    {
        for (const Entry &seen : m_seen) {
            if (!seen.text.isNull() && seen.raw == raw)
                return seen.text;
        }
        QString text = value.toString();
        if (internable(text))
            remember(text);
        return text;
    }

    // The same for a text read straight from JSON text: compared where it lies, so a hit costs no
    // allocation at all.
    QString intern(QStringView text)
    {
        if (!text.isEmpty() && text.size() <= 128) {
            for (const Entry &seen : m_seen) {
                if (seen.text.size() == text.size() &&
                    sameUtf16(seen.text.constData(), text.data(), text.size()))
                    return seen.text;
            }
        }
        QString copy = text.toString();
        if (internable(copy))
            remember(copy);
        return copy;
    }

private:
    struct Entry
    {
        QString text;
        QCborValue raw; // the same text as a value of its own, for comparing in place
    };

    static bool internable(const QString &text) { return !text.isEmpty() && text.size() <= 128; }
    void remember(const QString &text)
    {
        m_seen[m_next] = {text, QCborValue(text)};
        m_next = (m_next + 1) % m_seen.size();
    }

    std::array<Entry, 8> m_seen;
    std::size_t m_next = 0;
};

enum FieldFlags : unsigned {
    NoFlags = 0,
    Intern = 1, // share equal values through intern()
};

// How one C++ type is read from and written to JSON. accepts() says whether a value has the right
// JSON type; read() is only called on accepted values.
template <class T, class = void>
struct JsonCodec;

template <>
struct JsonCodec<QString>
{
    static bool accepts(const QJsonValue &v) { return v.isString(); }
    static QString read(const QJsonValue &v) { return v.toString(); }
    static QJsonValue write(const QString &s) { return s; }
};

template <>
struct JsonCodec<bool>
{
    static bool accepts(const QJsonValue &v) { return v.isBool(); }
    static bool read(const QJsonValue &v) { return v.toBool(); }
    static QJsonValue write(bool b) { return b; }
};

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static bool accepts(const QJsonValue &v) { return v.isDouble() && std::isfinite(v.toDouble()); }
    static T read(const QJsonValue &v) { return fromDouble(v.toDouble()); }
    // Clamped to the type's range; d is finite.
    static T fromDouble(double d)
    {
        if (d <= double(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (d >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return T(d);
    }
    static QJsonValue write(T n) { return qint64(n); }
};

template <>
struct JsonCodec<double>
{
    static bool accepts(const QJsonValue &v) { return v.isDouble(); }
    static double read(const QJsonValue &v) { return v.toDouble(); }
    static QJsonValue write(double d) { return d; }
};

template <>
struct JsonCodec<QJsonObject>
{
    static bool accepts(const QJsonValue &v) { return v.isObject(); }
    static QJsonObject read(const QJsonValue &v) { return v.toObject(); }
    static QJsonValue write(const QJsonObject &o) { return o; }
};

template <>
struct JsonCodec<QJsonArray>
{
    static bool accepts(const QJsonValue &v) { return v.isArray(); }
    static QJsonArray read(const QJsonValue &v) { return v.toArray(); }
    static QJsonValue write(const QJsonArray &a) { return a; }
};

// Any JSON value, kept as it is (ids that may be a number or a text, free-form payloads).
template <>
struct JsonCodec<QJsonValue>
{
    static bool accepts(const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); }
    static QJsonValue read(const QJsonValue &v) { return v; }
    static QJsonValue write(const QJsonValue &v) { return v; }
};

// A list of texts; items of another type are skipped.
template <>
struct JsonCodec<QStringList>
{
    static bool accepts(const QJsonValue &v) { return v.isArray(); }
    static QStringList read(const QJsonValue &v)
    {
        const QJsonArray a = v.toArray();
        QStringList out;
        out.reserve(a.size());
        for (const QJsonValue &item : a) {
            if (item.isString())
                out.append(item.toString());
        }
        return out;
    }
    static QJsonValue write(const QStringList &list) { return QJsonArray::fromStringList(list); }
};

// A map of id -> integer (unread counters); entries of another type are skipped.
template <>
struct JsonCodec<QMap<QString, int>>
{
    static bool accepts(const QJsonValue &v) { return v.isObject(); }
    static QMap<QString, int> read(const QJsonValue &v)
    {
        const QJsonObject o = v.toObject();
        QMap<QString, int> out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (JsonCodec<int>::accepts(it.value()))
                out.insert(it.key(), JsonCodec<int>::read(it.value()));
        }
        return out;
    }
    static QJsonValue write(const QMap<QString, int> &m)
    {
        QJsonObject o;
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    }
};

template <class T>
concept JsonRecord = requires(const QJsonObject &o, const T &r)
{
    {
        T::fromJson(o)
        } -> std::same_as<T>;
    {
        r.toJson()
        } -> std::same_as<QJsonObject>;
};

// A nested record.
template <JsonRecord T>
struct JsonCodec<T>
{
    static bool accepts(const QJsonValue &v) { return v.isObject(); }
    static T read(const QJsonValue &v) { return T::fromJson(v.toObject()); }
    static QJsonValue write(const T &r) { return r.toJson(); }
};

// A list of nested records; items that are not objects are skipped.
template <JsonRecord T>
struct JsonCodec<std::vector<T>>
{
    static bool accepts(const QJsonValue &v) { return v.isArray(); }
    static std::vector<T> read(const QJsonValue &v)
    {
        const QJsonArray a = v.toArray();
        std::vector<T> out;
        out.reserve(a.size());
        for (const QJsonValue &item : a) {
            if (item.isObject())
                out.push_back(T::fromJson(item.toObject()));
        }
        return out;
    }
    static QJsonValue write(const std::vector<T> &list)
    {
        QJsonArray a;
        for (const T &r : list)
            a.append(r.toJson());
        return a;
    }
};

// Plain JSON objects kept as they are (events another layer interprets).
template <>
struct JsonCodec<std::vector<QJsonObject>>
{
    static bool accepts(const QJsonValue &v) { return v.isArray(); }
    static std::vector<QJsonObject> read(const QJsonValue &v)
    {
        const QJsonArray a = v.toArray();
        std::vector<QJsonObject> out;
        out.reserve(a.size());
        for (const QJsonValue &item : a) {
            if (item.isObject())
                out.push_back(item.toObject());
        }
        return out;
    }
    static QJsonValue write(const std::vector<QJsonObject> &list)
    {
        QJsonArray a;
        for (const QJsonObject &o : list)
            a.append(o);
        return a;
    }
};

template <class T>
struct IsOptional : std::false_type
{};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*>
{
    using Record = R;
    using Type = T;
};

// One wire key of a record and how it maps to its member.
template <class R>
struct FieldSpec
{
    QLatin1String key;
    // Sets the member from a value; undefined, null or mistyped values reset it to its default.
    // `raw` is the same value as its document holds it, when the caller has it, so that interned
    // texts can be matched without being copied out.
    void (*assign)(R &, const QJsonValue &, const QCborValue *raw);
    // Only interned fields read `raw`; the walk takes it out of the document for those alone.
    bool wantsRaw;
    // Writes the member under `key`: required members always, optional ones when they hold a value.
    void (*write)(const R &, QJsonObject &, QLatin1String);
    // Sets the member from the value the reader is at, exactly as `assign` would from the same value
    // parsed by QJsonDocument; false when the text is not valid JSON (see RecordText.h).
    bool (*readText)(R &, JsonTextReader &);
};

namespace detail {

template <class T>
T internIfAsked(T value, unsigned flags, InternCache &cache)
{
    if (!(flags & Intern))
        return value;
    if constexpr (std::is_same_v<T, QString>) {
        return cache.intern(value);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        for (QString &s : value)
            s = cache.intern(s);
        return value;
    } else {
        return value;
    }
}

template <class T, unsigned Flags>
T readMember(const QJsonValue &v, const QCborValue *raw, InternCache &cache)
{
    if constexpr (std::is_same_v<T, QString>) {
        if ((Flags & Intern) && raw)
            return cache.intern(*raw, v);
    }
    return internIfAsked(JsonCodec<T>::read(v), Flags, cache);
}

// One cache per interned field and thread: records are parsed on the interface thread, and a
// field's recent values are the ones most likely to come again. Records read from objects and from
// text share it.
template <auto Member, unsigned Flags>
InternCache &internCache()
{
    thread_local InternCache cache;
    return cache;
}

template <auto Member, unsigned Flags>
void assignMember(typename MemberOf<decltype(Member)>::Record &r, const QJsonValue &v, const QCborValue *raw)
{
    using T = typename MemberOf<decltype(Member)>::Type;
    InternCache &cache = internCache<Member, Flags>();
    if constexpr (IsOptional<T>::value) {
        using V = typename T::value_type;
        if (JsonCodec<V>::accepts(v))
            r.*Member = readMember<V, Flags>(v, raw, cache);
        else
            r.*Member = std::nullopt;
    } else {
        if (JsonCodec<T>::accepts(v))
            r.*Member = readMember<T, Flags>(v, raw, cache);
        else
            r.*Member = T{};
    }
}

template <auto Member>
void writeMember(const typename MemberOf<decltype(Member)>::Record &r, QJsonObject &o, QLatin1String key)
{
    using T = typename MemberOf<decltype(Member)>::Type;
    if constexpr (IsOptional<T>::value) {
        if ((r.*Member).has_value())
            o.insert(key, JsonCodec<typename T::value_type>::write(*(r.*Member)));
    } else {
        o.insert(key, JsonCodec<T>::write(r.*Member));
    }
}

// Defined in RecordText.h.
template <auto Member, unsigned Flags>
bool readMemberText(typename MemberOf<decltype(Member)>::Record &r, JsonTextReader &reader);

} // namespace detail

// field<&Message::senderName>("senderName")
template <auto Member, unsigned Flags = NoFlags>
FieldSpec<typename MemberOf<decltype(Member)>::Record> field(const char *key)
{
    return {QLatin1String(key), &detail::assignMember<Member, Flags>, (Flags & Intern) != 0,
            &detail::writeMember<Member>, &detail::readMemberText<Member, Flags>};
}

// The specs of a record in the order of their keys, with each key also as a CBOR value.
template <class R, std::size_t N>
struct SortedSpecs
{
    explicit SortedSpecs(const std::array<FieldSpec<R>, N> &specs)
    {
        for (std::size_t i = 0; i < N; ++i)
            spec[i] = &specs[i];
        std::sort(spec.begin(), spec.end(), [](const FieldSpec<R> *a, const FieldSpec<R> *b) {
            return QString(a->key) < QString(b->key);
        });
        for (std::size_t i = 0; i < N; ++i)
            key[i] = QCborValue(spec[i]->key);
    }
    std::array<const FieldSpec<R> *, N> spec;
    std::array<QCborValue, N> key;
};

// Calls `modelled(spec, value, raw)` (raw: see FieldSpec::wantsRaw) for every key of `obj` that a spec names
// and `other(key, value)` for the rest, in one walk over the object.
//
// A JSON object and the CBOR map made from it share one storage, entry for entry, so the walk goes
// over both side by side: the map's keys compare in place against the specs' keys, where the
// object's would each be copied into a QString first. Objects keep their keys sorted, so the specs
// are searched from where the previous key matched (usually the very next one), and from the start
// only when that fails.
template <class R, std::size_t N, class Modelled, class Other>
void walkRecord(const QJsonObject &obj, const std::array<FieldSpec<R>, N> &specs, Modelled &&modelled,
                Other &&other)
{
    static const SortedSpecs<R, N> sorted(specs);
    const QCborMap raw = QCborMap::fromJsonObject(obj);
    auto rawIt = raw.constBegin();
    std::size_t next = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it, ++rawIt) {
        const QCborValue key = rawIt.key();
        const FieldSpec<R> *found = nullptr;
        for (std::size_t i = next; i < N; ++i) {
            if (key == sorted.key[i]) {
                found = sorted.spec[i];
                next = i + 1;
                break;
            }
        }
        if (!found) {
            for (std::size_t i = 0; i < next && !found; ++i) {
                if (key == sorted.key[i])
                    found = sorted.spec[i];
            }
        }
        if (found && found->wantsRaw) {
            const QCborValue value = rawIt.value();
            modelled(*found, it.value(), &value);
        } else if (found) {
            modelled(*found, it.value(), nullptr);
        } else {
            other(it.key(), it.value());
        }
    }
}

// Reads every modelled key of `obj` into `r` and keeps the others in `extra`.
template <class R, std::size_t N>
void readRecord(R &r, const QJsonObject &obj, const std::array<FieldSpec<R>, N> &specs, QJsonObject &extra)
{
    walkRecord(
        obj, specs,
        [&r](const FieldSpec<R> &s, const QJsonValue &v, const QCborValue *raw) { s.assign(r, v, raw); },
        [&extra](const QString &key, const QJsonValue &v) { extra.insert(key, v); });
}

// Shallow merge: every key of `patch` replaces the record's value for that key, as if the two JSON
// objects had been merged and parsed again. A null value clears a modelled field.
template <class R, std::size_t N>
void mergeRecord(R &r, const QJsonObject &patch, const std::array<FieldSpec<R>, N> &specs, QJsonObject &extra)
{
    readRecord(r, patch, specs, extra);
}

template <class R, std::size_t N>
R parseRecord(const QJsonObject &json, const std::array<FieldSpec<R>, N> &specs)
{
    R r;
    readRecord(r, json, specs, r.extra);
    return r;
}

template <class R, std::size_t N>
QJsonObject writeRecord(const R &r, const std::array<FieldSpec<R>, N> &specs, const QJsonObject &extra)
{
    QJsonObject o = extra;
    for (const FieldSpec<R> &s : specs)
        s.write(r, o, s.key);
    return o;
}

// Typed reads for records that keep their object verbatim (blocks, mission events): the value
// under the first key present, or the default when absent, null or of another type.
template <class T>
T readValue(const QJsonObject &o, QLatin1String key, T fallback = T{})
{
    const QJsonValue v = o.value(key);
    return JsonCodec<T>::accepts(v) ? JsonCodec<T>::read(v) : fallback;
}

template <class T>
std::optional<T> readOptional(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (JsonCodec<T>::accepts(v))
        return JsonCodec<T>::read(v);
    return std::nullopt;
}

// camelCase first, then the snake_case form.
template <class T>
std::optional<T> readEither(const QJsonObject &o, QLatin1String first, QLatin1String second)
{
    if (auto v = readOptional<T>(o, first))
        return v;
    return readOptional<T>(o, second);
}

} // namespace calvex::records

#include "client/state/records/RecordText.h"
