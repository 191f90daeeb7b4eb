/*
 * Lets host operations be called by name with JSON arguments and gives their results back as JSON.
 * invokeHostOperation() checks the name against the permission set, reads the arguments its branch
 * needs, awaits the matching HostOperations method and converts the result; operations without a
 * result answer null. Bytes travel as arrays of numbers from 0 to 255. A refused name or a bad
 * argument ends in a HostError.
 */
#include "host/HostDispatch.h"

#include "host/HostOperations.h"
#include "host/Permissions.h"

#include <QJsonArray>

namespace calvex {

namespace {

// A missing key reads as undefined, which is not a string, so it throws like a wrong type does. An
// empty string is accepted.
QString textArgument(const QJsonObject &arguments, const char *name)
{
    const QJsonValue value = arguments.value(QLatin1String(name));
    if (!value.isString())
        throw HostError(QStringLiteral("missing text argument '%1'").arg(QLatin1String(name)));
    return value.toString();
}

// Null stands for no record, which keeps it apart from an empty record, sent as an empty array.
QJsonValue optionalBytes(const std::optional<QByteArray> &bytes)
{
    return bytes ? bytesToJson(*bytes) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonValue bytesToJson(const QByteArray &bytes)
{
    QJsonArray array;
    // char may be signed: without the quint8 step the byte 0xE9 would be written as -23 instead of
    // 233, and bytesFromJson() would refuse it.
    for (char c : bytes)
        array.append(int(quint8(c)));
    return array;
}

QByteArray bytesFromJson(const QJsonValue &value)
{
    // A missing value is undefined and is refused here, while an empty array gives empty bytes.
    if (!value.isArray())
        throw HostError(QStringLiteral("expected a byte array"));
    QByteArray bytes;
    const QJsonArray array = value.toArray();
    bytes.reserve(array.size());
    for (const QJsonValue &v : array) {
        const double d = v.toDouble(-1);
        // The range is tested before int(d), so that conversion stays within int. 255 passes; 256,
        // -1, 1.5 and a text are refused, and one bad element rejects the whole array.
        if (!v.isDouble() || d < 0 || d > 255 || d != int(d))
            throw HostError(QStringLiteral("expected a byte array"));
        bytes.append(char(quint8(int(d))));
    }
    return bytes;
}

// The name and arguments are taken by value, so they live in the coroutine's frame across each
// co_await. The host is a reference and must outlive the task.
QCoro::Task<QJsonValue> invokeHostOperation(HostOperations &host, QString op, QJsonObject args)
{
    // Comes before any argument is read, so a refused name gets this message whatever its
    // arguments are.
    if (!isPermittedOperation(op))
        throw HostError(QStringLiteral("%1 not allowed. Command not found").arg(op));

    if (op == QLatin1String("start_oauth_server"))
        co_return QJsonValue(int(co_await host.start_oauth_server()));
    if (op == QLatin1String("poll_oauth_callback"))
        co_return QJsonValue(co_await host.poll_oauth_callback());
    if (op == QLatin1String("open_external")) {
        co_await host.open_external(textArgument(args, "address"));
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("resolve_app_data_dir"))
        co_return QJsonValue(co_await host.resolve_app_data_dir());
    if (op == QLatin1String("app_version"))
        co_return QJsonValue(co_await host.app_version());
    if (op == QLatin1String("window_start_dragging")) {
        co_await host.window_start_dragging();
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("window_toggle_maximize")) {
        co_await host.window_toggle_maximize();
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("window_set_badge_count")) {
        const QJsonValue count = args.value(QLatin1String("count"));
        // A missing or null count is passed on as no count; anything else that is not a number is
        // refused.
        if (!count.isUndefined() && !count.isNull() && !count.isDouble())
            throw HostError(QStringLiteral("count must be a number"));
        co_await host.window_set_badge_count(count.isDouble() ? std::optional<int>(count.toInt())
                                                              : std::nullopt);
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("notification_permission_granted"))
        co_return QJsonValue(co_await host.notification_permission_granted());
    if (op == QLatin1String("notification_request_permission"))
        co_return QJsonValue(co_await host.notification_request_permission());
    if (op == QLatin1String("notification_show")) {
        // Title and body are required; the tag is optional and becomes empty when it is missing or
        // not a string.
        co_await host.notification_show(textArgument(args, "title"), textArgument(args, "body"),
                                        args.value(QLatin1String("tag")).toString());
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("update_check")) {
        const std::optional<UpdateInfo> update = co_await host.update_check();
        if (!update)
            co_return QJsonValue(QJsonValue::Null);
        // The handle goes out as a double, which holds whole numbers exactly up to 2^53, and comes
        // back as "rid" in update_download_and_install.
        co_return QJsonObject{{QStringLiteral("version"), update->version},
                              {QStringLiteral("currentVersion"), update->currentVersion},
                              {QStringLiteral("date"), update->date},
                              {QStringLiteral("body"), update->body},
                              {QStringLiteral("rid"), double(update->handle)}};
    }
    if (op == QLatin1String("update_download_and_install")) {
        UpdateInfo update;
        update.handle = quint64(args.value(QLatin1String("rid")).toDouble());
        // Only the handle is filled in, and the empty callback means that progress events are not
        // passed to whoever invoked this.
        co_await host.update_download_and_install(update, {});
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("process_restart")) {
        co_await host.process_restart();
        co_return QJsonValue(QJsonValue::Null);
    }

    // The vault operations follow, and their shared arguments are read step by step: path, then
    // client, then key. A branch must stand after the arguments it uses and before those it lacks;
    // vault_save placed below the client line would fail for want of a client.
    const QString path = textArgument(args, "snapshotPath");
    if (op == QLatin1String("vault_initialize")) {
        co_await host.vault_initialize(path, textArgument(args, "password"));
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("vault_save")) {
        co_await host.vault_save(path);
        co_return QJsonValue(QJsonValue::Null);
    }
    const QString client = textArgument(args, "client");
    if (op == QLatin1String("vault_load_client")) {
        co_await host.vault_load_client(path, client);
        co_return QJsonValue(QJsonValue::Null);
    }
    if (op == QLatin1String("vault_create_client")) {
        co_await host.vault_create_client(path, client);
        co_return QJsonValue(QJsonValue::Null);
    }
    const QString key = textArgument(args, "key");
    if (op == QLatin1String("vault_get_record"))
        co_return optionalBytes(co_await host.vault_get_record(path, client, key));
    if (op == QLatin1String("vault_remove_record"))
        co_return optionalBytes(co_await host.vault_remove_record(path, client, key));
    if (op == QLatin1String("vault_put_record")) {
        std::optional<std::chrono::milliseconds> lifetime;
        const QJsonValue life = args.value(QLatin1String("lifetimeMs"));
        // Missing or null means no lifetime. 0 counts as a lifetime, and 1500.9 is cut to 1500 ms.
        // -1 or a text fails this test and is neither undefined nor null, so it throws.
        if (life.isDouble() && life.toDouble() >= 0)
            lifetime = std::chrono::milliseconds(qint64(life.toDouble()));
        else if (!life.isUndefined() && !life.isNull())
            throw HostError(QStringLiteral("lifetimeMs must be a non-negative number"));
        co_await host.vault_put_record(path, client, key, bytesFromJson(args.value(QLatin1String("value"))),
                                       lifetime);
        co_return QJsonValue(QJsonValue::Null);
    }
    // Reached by a permitted name that has no branch above, once path, client and key have all
    // been read; it answers just as for a refused name.
    throw HostError(QStringLiteral("%1 not allowed. Command not found").arg(op));
}

} // namespace calvex
