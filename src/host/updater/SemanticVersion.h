#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace calvex::updater {

// A semantic version "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]". Ordering follows semantic
// versioning: numbers compare numerically, a pre-release sorts before its release, pre-release
// identifiers compare one by one (numeric ones numerically and below alphanumeric ones), and
// build metadata is ignored.
struct SemanticVersion
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;

    // Nothing when `text` is not a semantic version (a leading "v" is accepted).
    static std::optional<SemanticVersion> parse(const QString &text);

    // <0, 0 or >0 as this version is lower than, equal to or higher than `other`.
    int compare(const SemanticVersion &other) const;
    bool operator<(const SemanticVersion &other) const { return compare(other) < 0; }
    bool operator==(const SemanticVersion &other) const { return compare(other) == 0; }
};

} // namespace calvex::updater
