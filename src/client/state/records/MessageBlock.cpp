/*
 * Turns the JSON of a message block into typed values on demand. MessageBlock::fromJson copies out
 * only the type and keeps the object, so the readers look their key up again on every call and a
 * bad value goes unnoticed until it is asked for. Elements, options and form fields are instead
 * parsed in full into plain structs, with missing, null or mistyped values left at their defaults.
 */
#include "client/state/records/MessageBlock.h"

#include "client/state/records/RecordCodec.h"

#include <QJsonArray>

namespace calvex {

using namespace records;

namespace {

QLatin1String k(const char *key)
{
    return QLatin1String(key);
}

// The second key counts only when the first holds no string. An empty string is still a string:
// {"text": "", "label": "Go"} gives "" and not "Go". The fallback likewise needs both keys to
// fail.
QString either(const QJsonObject &o, const char *first, const char *second, const QString &fallback = {})
{
    return readEither<QString>(o, k(first), k(second)).value_or(fallback);
}

template <class T>
std::vector<T> objects(const QJsonObject &o, const char *key)
{
    std::vector<T> out;
    const QJsonValue v = o.value(k(key));
    if (!v.isArray())
        return out;
    for (const QJsonValue &item : v.toArray()) {
        // Items that are not objects are dropped, so a list of an object, a 5 and another object
        // gives two entries, and positions may differ from the JSON array.
        if (item.isObject())
            out.push_back(T::fromJson(item.toObject()));
    }
    return out;
}

} // namespace

BlockElement BlockElement::fromJson(const QJsonObject &json)
{
    BlockElement e;
    e.type = readValue<QString>(json, k("type"));
    e.text = either(json, "text", "label");
    e.actionId = either(json, "actionId", "action_id");
    e.style = readValue<QString>(json, k("style"));
    e.icon = readValue<QString>(json, k("icon"));
    return e;
}

BlockOption BlockOption::fromJson(const QJsonObject &json)
{
    // Filled by position, so the order must match the members of BlockOption; both are texts, and
    // a swap would still compile.
    return {readValue<QString>(json, k("value")), readValue<QString>(json, k("label"))};
}

FormField FormField::fromJson(const QJsonObject &json)
{
    FormField f;
    f.key = either(json, "key", "name");
    f.label = readValue<QString>(json, k("label"));
    f.type = readValue<QString>(json, k("type"));
    f.placeholder = readValue<QString>(json, k("placeholder"));
    f.required = readValue<bool>(json, k("required"));
    f.options = objects<BlockOption>(json, "options");
    return f;
}

MessageBlock MessageBlock::fromJson(const QJsonObject &json)
{
    return {readValue<QString>(json, k("type")), json};
}

bool MessageBlock::isKnownType() const
{
    for (const char *known : {"section", "collapsible", "actions", "form", "progress", "context", "divider",
                              "header", "mention_invite"}) {
        if (type == QLatin1String(known))
            return true;
    }
    return false;
}

QString MessageBlock::text() const
{
    return readValue<QString>(json, k("text"));
}

QString MessageBlock::icon() const
{
    return readValue<QString>(json, k("icon"));
}

// Reads the same "fields" key as formFields(), so the block's type decides which of the two fits.
// A bare string is taken whole: ["A", {"label": "B"}] gives A and B.
QStringList MessageBlock::sectionFields() const
{
    QStringList out;
    const QJsonValue v = json.value(k("fields"));
    if (!v.isArray())
        return out;
    for (const QJsonValue &item : v.toArray()) {
        if (item.isObject())
            out.append(either(item.toObject(), "text", "label"));
        else if (item.isString())
            out.append(item.toString());
    }
    return out;
}

QString MessageBlock::title() const
{
    return readValue<QString>(json, k("title"));
}

QString MessageBlock::content() const
{
    return readValue<QString>(json, k("content"));
}

QString MessageBlock::blockId() const
{
    return either(json, "blockId", "block_id");
}

QString MessageBlock::visibleTo() const
{
    return either(json, "visibleTo", "visible_to");
}

QString MessageBlock::submitLabel() const
{
    return either(json, "submitLabel", "submit_label");
}

std::vector<BlockElement> MessageBlock::elements() const
{
    return objects<BlockElement>(json, "elements");
}

std::vector<FormField> MessageBlock::formFields() const
{
    return objects<FormField>(json, "fields");
}

double MessageBlock::done() const
{
    return readValue<double>(json, k("done"), 0);
}

// Only a missing or mistyped total becomes 1; a 0 that was sent comes back as 0, so check it
// before dividing.
double MessageBlock::total() const
{
    return readValue<double>(json, k("total"), 1);
}

QString MessageBlock::actorName() const
{
    return either(json, "actorName", "actor_name", QStringLiteral("Unknown"));
}

} // namespace calvex
