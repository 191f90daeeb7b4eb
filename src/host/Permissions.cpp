#include "host/Permissions.h"

#include <QRegularExpression>

namespace calvex {

namespace {

const QStringList &operationTable()
{
    // Operations the host implements; a name is never permitted without a handler.
    static const QStringList table{
        QStringLiteral("start_oauth_server"),
        QStringLiteral("poll_oauth_callback"),
        QStringLiteral("open_external"),
        QStringLiteral("resolve_app_data_dir"),
        QStringLiteral("vault_initialize"),
        QStringLiteral("vault_load_client"),
        QStringLiteral("vault_create_client"),
        QStringLiteral("vault_get_record"),
        QStringLiteral("vault_put_record"),
        QStringLiteral("vault_remove_record"),
        QStringLiteral("vault_save"),
        QStringLiteral("app_version"),
        QStringLiteral("window_start_dragging"),
        QStringLiteral("window_toggle_maximize"),
        QStringLiteral("window_set_badge_count"),
        QStringLiteral("notification_permission_granted"),
        QStringLiteral("notification_request_permission"),
        QStringLiteral("notification_show"),
        QStringLiteral("update_check"),
        QStringLiteral("update_download_and_install"),
        QStringLiteral("process_restart"),
    };
    return table;
}

} // namespace

bool isPermittedExternalAddress(const QString &address)
{
    // \w is ASCII here: a look-alike host name in another script does not pass as a word.
    static const QRegularExpression pattern(QStringLiteral("^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"));
    return pattern.match(address).hasMatch();
}

bool isPermittedOperation(const QString &operation)
{
    return operationTable().contains(operation);
}

QStringList permittedOperations()
{
    return operationTable();
}

} // namespace calvex
