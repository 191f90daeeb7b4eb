#pragma once

// Records read straight from JSON text, with no QJsonDocument in between: the hot path of live
// events. The result is exactly the one readRecord gives on the same text parsed by
// QJsonDocument. The common member types (texts, flags, numbers, text lists, nested records that
// can read text themselves) are read in place; every other type, and every key a record does not
// model, is parsed from its exact text with QJsonDocument, so its meaning stays the one of the
// object path. When two keys are equal the last one wins, as it does in QJsonDocument.
//
// Included by RecordCodec.h; include that one.

#include "client/state/records/RecordCodec.h"
#include "client/util/JsonTextReader.h"

namespace calvex::records {

// A nested record that reads its own object from text: `static bool readJsonText(T &into,
// JsonTextReader &)` reads the object at the reader into a default-constructed record.
template <class T>
concept JsonTextRecord = JsonRecord<T> && requires(T &r, JsonTextReader &reader)
{
    {
        T::readJsonText(r, reader)
        } -> std::same_as<bool>;
};

namespace detail {

enum class TextRead {
    Failed, // not valid JSON: the caller gives up on the text
    Value,  // a value of the member's type, stored
    Other,  // null or another type, skipped: the member takes its default
};

inline TextRead skipOther(JsonTextReader &reader)
{
    // Nulls are common (editedAt, deletedAt of most messages): read them without the skipping machinery.
    if (reader.peek() == JsonTextReader::Kind::Null)
        return reader.readNull() ? TextRead::Other : TextRead::Failed;
    return reader.skipValue() ? TextRead::Other : TextRead::Failed;
}

// How a member type is read in place; types without a specialisation go through QJsonDocument.
template <class T, class = void>
struct TextCodec
{
    static constexpr bool direct = false;
};

template <>
struct TextCodec<QString>
{
    static constexpr bool direct = true;
    static TextRead read(JsonTextReader &reader, QString &out, bool intern, InternCache &cache)
    {
        if (reader.peek() != JsonTextReader::Kind::String)
            return skipOther(reader);
        QStringView text;
        if (!reader.readStringView(text))
            return TextRead::Failed;
        out = intern ? cache.intern(text) : text.toString();
        return TextRead::Value;
    }
};

template <>
struct TextCodec<bool>
{
    static constexpr bool direct = true;
    static TextRead read(JsonTextReader &reader, bool &out, bool, InternCache &)
    {
        if (reader.peek() != JsonTextReader::Kind::Bool)
            return skipOther(reader);
        return reader.readBool(out) ? TextRead::Value : TextRead::Failed;
    }
};

template <class T>
struct TextCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
{
    static constexpr bool direct = true;
    static TextRead read(JsonTextReader &reader, T &out, bool, InternCache &)
    {
        if (reader.peek() != JsonTextReader::Kind::Number)
            return skipOther(reader);
        double d;
        if (!reader.readNumber(d))
            return TextRead::Failed;
        if constexpr (std::is_floating_point_v<T>)
            out = T(d);
        else
            out = JsonCodec<T>::fromDouble(d);
        return TextRead::Value;
    }
};

template <>
struct TextCodec<QStringList>
{
    static constexpr bool direct = true;
    static TextRead read(JsonTextReader &reader, QStringList &out, bool intern, InternCache &cache)
    {
        if (reader.peek() != JsonTextReader::Kind::Array)
            return skipOther(reader);
        if (!reader.enterArray())
            return TextRead::Failed;
        while (reader.nextItem()) {
            QString item;
            switch (TextCodec<QString>::read(reader, item, intern, cache)) {
            case TextRead::Failed:
                return TextRead::Failed;
            case TextRead::Value:
                out.append(std::move(item));
                break;
            case TextRead::Other:
                break;
            }
        }
        return reader.failed() ? TextRead::Failed : TextRead::Value;
    }
};

template <JsonTextRecord T>
struct TextCodec<T>
{
    static constexpr bool direct = true;
    static TextRead read(JsonTextReader &reader, T &out, bool, InternCache &)
    {
        if (reader.peek() != JsonTextReader::Kind::Object)
            return skipOther(reader);
        return T::readJsonText(out, reader) ? TextRead::Value : TextRead::Failed;
    }
};

template <JsonTextRecord T>
struct TextCodec<std::vector<T>>
{
    static constexpr bool direct = true;
    static TextRead read(JsonTextReader &reader, std::vector<T> &out, bool, InternCache &)
    {
        if (reader.peek() != JsonTextReader::Kind::Array)
            return skipOther(reader);
        if (!reader.enterArray())
            return TextRead::Failed;
        while (reader.nextItem()) {
            if (reader.peek() != JsonTextReader::Kind::Object) {
                if (!reader.skipValue())
                    return TextRead::Failed;
                continue;
            }
            T item;
            if (!T::readJsonText(item, reader))
                return TextRead::Failed;
            out.push_back(std::move(item));
        }
        return reader.failed() ? TextRead::Failed : TextRead::Value;
    }
};

template <auto Member, unsigned Flags>
bool readMemberText(typename MemberOf<decltype(Member)>::Record &r, JsonTextReader &reader)
{
    using T = typename MemberOf<decltype(Member)>::Type;
    using V = typename std::conditional_t<IsOptional<T>::value, T, std::optional<T>>::value_type;
    if constexpr (TextCodec<V>::direct) {
        V value{};
        switch (TextCodec<V>::read(reader, value, (Flags & Intern) != 0, internCache<Member, Flags>())) {
        case TextRead::Failed:
            return false;
        case TextRead::Value:
            r.*Member = std::move(value);
            return true;
        case TextRead::Other:
            r.*Member = T{};
            return true;
        }
        return false;
    } else {
        QJsonValue value;
        if (!reader.readParsedValue(value))
            return false;
        assignMember<Member, Flags>(r, value, nullptr);
        return true;
    }
}

// A record's wire keys in sorted order, compared against keys of the text without allocating.
template <class R, std::size_t N>
struct TextKeys
{
    explicit TextKeys(const std::array<FieldSpec<R>, N> &specs) : source(&specs)
    {
        for (std::size_t i = 0; i < N; ++i)
            spec[i] = &specs[i];
        std::sort(spec.begin(), spec.end(), [](const FieldSpec<R> *a, const FieldSpec<R> *b) {
            return QString(a->key) < QString(b->key);
        });
        for (std::size_t i = 0; i < N; ++i)
            name[i] = QString(spec[i]->key);
    }

    bool same(QStringView key, std::size_t i) const
    {
        return key.size() == name[i].size() && sameUtf16(key.data(), name[i].constData(), key.size());
    }

    // Texts written by Qt have their keys sorted, so the field after the previous match is the one
    // expected next (the reader matches it in place); then all of them are tried.
    QStringView expected(std::size_t next) const
    {
        return next < N ? QStringView(name[next]) : QStringView();
    }
    const FieldSpec<R> *find(QStringView key, std::size_t &next) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (same(key, i)) {
                next = i + 1;
                return spec[i];
            }
        }
        return nullptr;
    }

    const std::array<FieldSpec<R>, N> *source;
    std::array<const FieldSpec<R> *, N> spec;
    // The keys as UTF-16, to compare with the text's keys as they lie.
    std::array<QString, N> name;
};

} // namespace detail

// Reads the object at the reader's position into `r` and the keys it does not model into `extra`,
// with the result readRecord gives on the same object parsed by QJsonDocument. False when the text
// is not valid JSON or not an object there; `r` is then partly read and should be dropped.
template <class R, std::size_t N>
bool readRecordText(R &r, JsonTextReader &reader, const std::array<FieldSpec<R>, N> &specs,
                    QJsonObject &extra)
{
    static const detail::TextKeys<R, N> shared(specs);
    const std::optional<detail::TextKeys<R, N>> own =
        shared.source == &specs ? std::nullopt : std::optional(detail::TextKeys<R, N>(specs));
    const detail::TextKeys<R, N> &keys = own ? *own : shared;
    if (reader.peek() != JsonTextReader::Kind::Object || !reader.enterObject())
        return false;
    std::size_t next = 0;
    QStringView key;
    bool isExpected = false;
    while (reader.nextKey(key, keys.expected(next), &isExpected)) {
        if (const FieldSpec<R> *found = isExpected ? keys.spec[next++] : keys.find(key, next)) {
            if (!found->readText(r, reader))
                return false;
            continue;
        }
        // The key may live in the reader's buffer, which the value's read reuses.
        QString name = key.toString();
        QJsonValue value;
        if (!reader.readParsedValue(value))
            return false;
        extra.insert(name, value);
    }
    return !reader.failed();
}

} // namespace calvex::records
