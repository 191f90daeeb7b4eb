#pragma once

#include "client/realtime/workspace/WorkspaceRoot.h"

#include <QObject>
#include <QtQml/qqml.h>

// The workspace's C++ types as QML sees them: made by the application, read through
// `WindowShell.workspace` and its properties, never created in QML.

namespace calvex {

struct WorkspaceRootForeign
{
    Q_GADGET
    QML_FOREIGN(calvex::WorkspaceRoot)
    QML_NAMED_ELEMENT(WorkspaceRoot)
    QML_UNCREATABLE("Made by the window's shell")
};

struct ChannelStoreForeign
{
    Q_GADGET
    QML_FOREIGN(calvex::ChannelStore)
    QML_NAMED_ELEMENT(ChannelStore)
    QML_UNCREATABLE("Owned by the workspace")
};

struct PresenceStoreForeign
{
    Q_GADGET
    QML_FOREIGN(calvex::PresenceStore)
    QML_NAMED_ELEMENT(PresenceStore)
    QML_UNCREATABLE("Owned by the workspace")
};

struct ActivityStoreForeign
{
    Q_GADGET
    QML_FOREIGN(calvex::ActivityStore)
    QML_NAMED_ELEMENT(ActivityStore)
    QML_UNCREATABLE("Owned by the workspace")
};

} // namespace calvex
