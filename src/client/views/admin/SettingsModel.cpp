/*
 * Holds the preferences behind the settings dialog, some read from the server and some from local
 * storage. setSources() reads the local choices at once and drops the server's record, which
 * loadIfNeeded() fetches later; until then the getters answer with defaults. change() alters the
 * held record first and then lets send() pass that one field to the server, putting it back on
 * failure. The local setters write straight to storage, when there is one, and signal the change.
 */
#include "SettingsModel.h"

#include "client/api/resources/ClientResources.h"
#include "client/i18n/TextCatalogue.h"
#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"
#include "client/util/Async.h"

#include <QVariantMap>

#include <array>

namespace calvex {

namespace {

// A digest interval on offer: its length in minutes and the id of its label, translated only when
// the list is read.
struct Interval
{
    int minutes;
    const char *key;
};

// The order matters: a position here is the index given by emailDigestIntervalIndex(), and the
// first entry is the default when no interval is known.
constexpr std::array<Interval, 4> intervals{{{15, "common.settingsPage.every15min"},
                                             {30, "common.settingsPage.every30min"},
                                             {60, "common.settingsPage.every1h"},
                                             {240, "common.settingsPage.every4h"}}};

// The first entry of each list is the default that storedChoice() falls back to.
const QStringList themes{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
const QStringList languages{QStringLiteral("fr"), QStringLiteral("en")};

// Gives the stored value only if it is one of the allowed ones. No storage, no entry or an unknown
// text such as "blue" for the theme all give the first allowed value.
QString storedChoice(const LocalStorage *storage, const QString &key, const QStringList &allowed)
{
    const std::optional<QString> value = storage ? storage->getItem(key) : std::nullopt;
    return value && allowed.contains(*value) ? *value : allowed.first();
}

} // namespace

SettingsModel::SettingsModel(QObject *parent)
    : QObject(parent), m_theme(themes.first()), m_language(languages.first())
{
    // Translated texts are built when read, so a new language must make them be read again:
    // languageChanged covers digestIntervals, and settingsChanged covers dndScheduleInfo.
    if (i18n::Translator *translator = i18n::installed())
        connect(translator, &i18n::Translator::languageChanged, this, [this] {
            Q_EMIT languageChanged();
            Q_EMIT settingsChanged();
        });
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::setWorkspace(WorkspaceRoot *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    if (workspace) {
        setSources(&workspace->client(), &workspace->localStorage());
        setProfile(workspace->currentUser());
        connect(workspace, &WorkspaceRoot::currentUserChanged, this,
                [this, workspace] { setProfile(workspace->currentUser()); });
    } else {
        setSources(nullptr, nullptr);
    }
    Q_EMIT workspaceChanged();
}

void SettingsModel::setSources(ApiClient *client, LocalStorage *storage)
{
    m_client = client;
    m_storage = storage;
    // The held record came from the previous client, so it must not be shown or changed against
    // the new one.
    m_settings.reset();
    // "false" switches desktop notifications off; anything else, or nothing, leaves them on.
    const std::optional<QString> stored =
        storage ? storage->getItem(keys::desktopNotificationsEnabled) : std::nullopt;
    m_desktopNotifications = !(stored && *stored == QLatin1String("false"));
    m_theme = storedTheme(storage);
    m_language = storedLanguage(storage);
    Q_EMIT settingsChanged();
    Q_EMIT desktopNotificationsChanged();
    Q_EMIT themeChanged();
    Q_EMIT languageChanged();
}

void SettingsModel::setProfile(const CurrentUser &profile)
{
    m_profile = profile;
    Q_EMIT profileChanged();
}

QString SettingsModel::firstName() const
{
    return m_profile.firstName.isEmpty() ? QStringLiteral("—") : m_profile.firstName;
}

QString SettingsModel::lastName() const
{
    return m_profile.lastName.isEmpty() ? QStringLiteral("—") : m_profile.lastName;
}

QString SettingsModel::storedTheme(const LocalStorage *storage)
{
    return storedChoice(storage, keys::appearanceTheme, themes);
}

QString SettingsModel::storedLanguage(const LocalStorage *storage)
{
    return storedChoice(storage, keys::appearanceLanguage, languages);
}

bool SettingsModel::emailDigestEnabled() const
{
    return m_settings && m_settings->emailDigestEnabled.value_or(false);
}

int SettingsModel::emailDigestInterval() const
{
    return m_settings ? m_settings->emailDigestInterval.value_or(intervals.front().minutes)
                      : intervals.front().minutes;
}

// Finds the position of the held interval in the list: 60 gives 2 and 240 gives 3. A number that
// is not on offer, such as 45, gives 0, although emailDigestInterval() still answers 45.
int SettingsModel::emailDigestIntervalIndex() const
{
    const int minutes = emailDigestInterval();
    for (size_t i = 0; i < intervals.size(); ++i) {
        if (intervals[i].minutes == minutes)
            return int(i);
    }
    return 0;
}

bool SettingsModel::showMessagePreview() const
{
    return m_settings && m_settings->showMessagePreview.value_or(false);
}

bool SettingsModel::dndEnabled() const
{
    return m_settings && m_settings->dndEnabled.value_or(false);
}

QString SettingsModel::dndStart() const
{
    // Before the settings are held, an empty record answers, so the default is defined in
    // UserSettings alone.
    return m_settings ? m_settings->effectiveDndStart() : UserSettings().effectiveDndStart();
}

QString SettingsModel::dndEnd() const
{
    return m_settings ? m_settings->effectiveDndEnd() : UserSettings().effectiveDndEnd();
}

bool SettingsModel::mentionsBypassDnd() const
{
    return m_settings && m_settings->mentionsBypassDnd.value_or(false);
}

QString SettingsModel::dndScheduleInfo() const
{
    return i18n::fill(qtTrId("common.settingsPage.dndScheduleInfo"),
                      {{QStringLiteral("start"), dndStart()}, {QStringLiteral("end"), dndEnd()}});
}

QVariantList SettingsModel::digestIntervals() const
{
    QVariantList list;
    for (const Interval &i : intervals)
        list.append(
            QVariantMap{{QStringLiteral("minutes"), i.minutes}, {QStringLiteral("label"), qtTrId(i.key)}});
    return list;
}

// With the record gone, loaded() is false and the next loadIfNeeded() asks the server again.
void SettingsModel::reset()
{
    m_settings.reset();
    Q_EMIT settingsChanged();
}

void SettingsModel::loadIfNeeded()
{
    // Nothing to do when the record is held, and a read already under way is not doubled.
    if (m_settings || m_loading || !m_client)
        return;
    spawn(load(), "[Settings]");
}

QCoro::Task<> SettingsModel::load()
{
    QPointer<SettingsModel> self(this);
    m_loading = true;
    Q_EMIT loadingChanged();
    std::optional<UserSettings> read;
    try {
        read = co_await getSettings(m_client);
    } catch (...) {
        // The tab stays empty; the next showing tries again.
    }
    // The dialog may have been destroyed during the await; from here on members are used.
    if (!self)
        co_return;
    m_loading = false;
    Q_EMIT loadingChanged();
    if (read) {
        m_settings = std::move(read);
        Q_EMIT settingsChanged();
    }
}

// Shows the change at once and sends it afterwards. Both the old and the new value are taken from
// the record's own JSON, so that send() can later compare like with like.
void SettingsModel::change(const QString &field, const QVariant &value)
{
    if (!m_settings || !m_client)
        return;
    // Taken before the merge, which would otherwise overwrite the value to go back to.
    const QJsonObject before = m_settings->toJson();
    const QJsonValue previous = before.value(field);
    m_settings->merge(QJsonObject{{field, QJsonValue::fromVariant(value)}});
    // As the record holds it (a QML number arrives as a double, the record keeps an integer).
    const QJsonValue next = m_settings->toJson().value(field);
    Q_EMIT settingsChanged();
    spawn(send(field, previous, next), "[Settings]");
}

// Takes its arguments by value, since they must outlive the await. Example of two quick changes,
// 15 to 30 and then 30 to 60: if the first is refused, the record already shows 60 rather than 30
// and stays as it is; if only the second is refused, 60 goes back to 30.
QCoro::Task<> SettingsModel::send(QString field, QJsonValue previous, QJsonValue value)
{
    QPointer<SettingsModel> self(this);
    setSaving(+1);
    bool ok = true;
    // Named first: g++ 12 mishandles braced temporaries inside an awaited expression.
    const QJsonObject patch{{field, value}};
    // Built from the one changed field, not from the whole record.
    UserSettings changes = UserSettings::fromJson(patch);
    try {
        co_await updateSettings(m_client, changes);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    // Only the field this change set is put back, and only while it still shows this change: a
    // later change of it, or another field's change, is not undone with it.
    if (!ok && m_settings && m_settings->toJson().value(field) == value) {
        // An undefined value would leave the key out of the object and the merge would have
        // nothing to put back, so null stands for a field that had no value.
        m_settings->merge(QJsonObject{{field, previous.isUndefined() ? QJsonValue() : previous}});
        Q_EMIT settingsChanged();
    }
    setSaving(-1);
}

// Counts the requests under way, as several changes may overlap. The signal is sent only when the
// count leaves or reaches zero: with two overlapping sends it goes 0, 1, 2, 1, 0 and signals
// twice.
void SettingsModel::setSaving(int delta)
{
    const bool was = saving();
    m_saving += delta;
    if (was != saving())
        Q_EMIT savingChanged();
}

// Without storage the switch still works, but only for the life of this model.
void SettingsModel::setDesktopNotifications(bool on)
{
    if (on == m_desktopNotifications)
        return;
    m_desktopNotifications = on;
    if (m_storage)
        m_storage->setItem(keys::desktopNotificationsEnabled,
                           on ? QStringLiteral("true") : QStringLiteral("false"));
    Q_EMIT desktopNotificationsChanged();
}

void SettingsModel::setTheme(const QString &theme)
{
    // An unknown theme is ignored without a signal, so only values that storedChoice() accepts are
    // written.
    if (!themes.contains(theme) || theme == m_theme)
        return;
    m_theme = theme;
    if (m_storage)
        m_storage->setItem(keys::appearanceTheme, theme);
    Q_EMIT themeChanged();
}

void SettingsModel::setLanguage(const QString &language)
{
    if (!languages.contains(language) || language == m_language)
        return;
    m_language = language;
    if (m_storage)
        m_storage->setItem(keys::appearanceLanguage, language);
    // This signal also makes the digest labels be read again.
    Q_EMIT languageChanged();
}

} // namespace calvex
