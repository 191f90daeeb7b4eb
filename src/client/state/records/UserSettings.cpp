/*
 * Converts settings, snippets, the instance configuration and upload replies to and from JSON,
 * each through its own static field table. Settings can also be patched in place, and they supply
 * fallback quiet hours. A settings change goes out by another route: snakeCaseKeys renames its
 * top-level keys with toSnakeCase and does not touch the record.
 */
#include "client/state/records/UserSettings.h"

#include "client/state/records/RecordCodec.h"

namespace calvex {

using namespace records;

namespace {

const auto &userSettingsSpecs()
{
    static const std::array specs{
        field<&UserSettings::emailDigestEnabled>("emailDigestEnabled"),
        field<&UserSettings::emailDigestInterval>("emailDigestInterval"),
        field<&UserSettings::showMessagePreview>("showMessagePreview"),
        field<&UserSettings::dndEnabled>("dndEnabled"),
        field<&UserSettings::dndStart>("dndStart"),
        field<&UserSettings::dndEnd>("dndEnd"),
        field<&UserSettings::mentionsBypassDnd>("mentionsBypassDnd"),
    };
    return specs;
}

const auto &snippetSpecs()
{
    static const std::array specs{
        field<&Snippet::id>("id"),
        field<&Snippet::name>("name"),
        field<&Snippet::size>("size"),
        field<&Snippet::contentType, Intern>("contentType"),
    };
    return specs;
}

const auto &instanceConfigSpecs()
{
    static const std::array specs{
        field<&InstanceConfig::clientId>("clientId"),
        field<&InstanceConfig::cableUrl>("cableUrl"),
    };
    return specs;
}

const auto &uploadReplySpecs()
{
    static const std::array specs{
        field<&UploadReply::id>("id"),
    };
    return specs;
}

} // namespace

UserSettings UserSettings::fromJson(const QJsonObject &json)
{
    return parseRecord(json, userSettingsSpecs());
}

QJsonObject UserSettings::toJson() const
{
    return writeRecord(*this, userSettingsSpecs(), extra);
}

// Matches the patch against the same camelCase table as fromJson, so pass it camelCase keys and
// not the result of snakeCaseKeys.
void UserSettings::merge(const QJsonObject &patch)
{
    mergeRecord(*this, patch, userSettingsSpecs(), extra);
}

Snippet Snippet::fromJson(const QJsonObject &json)
{
    return parseRecord(json, snippetSpecs());
}

QJsonObject Snippet::toJson() const
{
    return writeRecord(*this, snippetSpecs(), extra);
}

InstanceConfig InstanceConfig::fromJson(const QJsonObject &json)
{
    return parseRecord(json, instanceConfigSpecs());
}

QJsonObject InstanceConfig::toJson() const
{
    return writeRecord(*this, instanceConfigSpecs(), extra);
}

UploadReply UploadReply::fromJson(const QJsonObject &json)
{
    return parseRecord(json, uploadReplySpecs());
}

QJsonObject UploadReply::toJson() const
{
    return writeRecord(*this, uploadReplySpecs(), extra);
}

QString UserSettings::effectiveDndStart() const
{
    // Unset and empty both give the default. The member itself is left as it was, so toJson does
    // not pick up the fallback.
    return dndStart && !dndStart->isEmpty() ? *dndStart : QStringLiteral("22:00");
}

QString UserSettings::effectiveDndEnd() const
{
    return dndEnd && !dndEnd->isEmpty() ? *dndEnd : QStringLiteral("08:00");
}

QString toSnakeCase(const QString &key)
{
    // "dndStart" becomes "dnd_start". Each capital is handled alone, so "cableURL" would give
    // "cable_u_r_l" and a leading capital a leading underscore.
    QString out;
    // Leaves room for four underscores; a key with more capitals still works, as the string grows.
    out.reserve(key.size() + 4);
    for (const QChar c : key) {
        if (c.isUpper()) {
            out.append(u'_');
            out.append(c.toLower());
        } else {
            out.append(c);
        }
    }
    return out;
}

QJsonObject snakeCaseKeys(const QJsonObject &changes)
{
    QJsonObject out;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // Null passes this test and is sent. Should two keys map to one name, such as "dndStart"
        // and "dnd_start", the one visited later wins.
        if (!it.value().isUndefined())
            out.insert(toSnakeCase(it.key()), it.value());
    }
    return out;
}

} // namespace calvex
