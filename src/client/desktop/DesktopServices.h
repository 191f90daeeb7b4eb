#pragma once

namespace calvex {

class AutoUpdater;
class NotificationService;
class WorkspaceRoot;

// Builds the self-updater and the notification service of a workspace and hands them to its root,
// which destroys them with itself: the updater checks at once and every 30 minutes, the
// notification service asks for the permission, follows the real window's focus and the signed-in
// user. Called once, right after the root has started.
void attachDesktopServices(WorkspaceRoot &root);

// The services attached to `root`, or null when none is (a root built without them, or none).
NotificationService *notificationServiceOf(const WorkspaceRoot *root);
AutoUpdater *autoUpdaterOf(const WorkspaceRoot *root);

} // namespace calvex
