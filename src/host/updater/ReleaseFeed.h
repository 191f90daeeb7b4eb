#pragma once

#include "host/updater/SemanticVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace calvex::updater {

// One release as the feed's latest.json describes it, for this platform:
//   {"version": "0.7.0", "notes": "...", "pub_date": "2026-12-20T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../calvex-0.7.0-linux-x86_64",
//                                   "signature": "<the .minisig file's text>"}}}
struct FeedRelease
{
    QString version;
    SemanticVersion semantic;
    QString notes;
    QString pubDate;
    // Empty when the release has no package for the platform asked for.
    QUrl url;
    QString signature;

    // Throws HostError when `json` is not a feed of that shape, its version is not a semantic
    // version or its package address is not one the updater may fetch.
    static FeedRelease parse(const QByteArray &json, const QString &platform);
};

// Addresses the updater fetches: https, or plain http on the loopback interface (tests, a local
// release server). Redirects must lead to https.
bool isAllowedUpdateUrl(const QUrl &url);
bool isAllowedRedirect(const QUrl &url);

// "linux-x86_64", "linux-arm64", ...: the key of this build's package in the feed.
QString currentPlatform();

// The feed address for the build setting: a host (with an optional port) means
// https://<host>/calvex/latest.json; an address with a scheme (http://127.0.0.1:8000 for a local
// release server) keeps its scheme and gets the same path.
QUrl releaseFeedUrl(const QString &setting);

// The field "version:<v>" of a trusted comment ("timestamp:...\tfile:...\tversion:0.7.0"), or nothing.
std::optional<QString> trustedCommentVersion(const QString &trustedComment);

} // namespace calvex::updater
