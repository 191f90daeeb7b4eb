/*
 * Reads, writes and patches a project and its nested progress through one key table each, and
 * turns progress into a percentage.
 */
#include "client/state/records/Project.h"

#include "client/state/records/RecordCodec.h"

#include <cmath>

namespace calvex {

using namespace records;

namespace {

const auto &projectProgressSpecs()
{
    static const std::array specs{
        field<&ProjectProgress::done>("done"),
        field<&ProjectProgress::total>("total"),
    };
    return specs;
}

const auto &projectSpecs()
{
    static const std::array specs{
        field<&Project::id>("id"),
        field<&Project::label>("label"),
        field<&Project::status, Intern>("status"),
        field<&Project::progress>("progress"),
        field<&Project::completedAt>("completedAt"),
    };
    return specs;
}

} // namespace

ProjectProgress ProjectProgress::fromJson(const QJsonObject &json)
{
    return parseRecord(json, projectProgressSpecs());
}

QJsonObject ProjectProgress::toJson() const
{
    return writeRecord(*this, projectProgressSpecs(), extra);
}

Project Project::fromJson(const QJsonObject &json)
{
    return parseRecord(json, projectSpecs());
}

QJsonObject Project::toJson() const
{
    return writeRecord(*this, projectSpecs(), extra);
}

// Keys missing from the patch keep their value. Nested progress is replaced whole: {"progress":
// {"done": 3}} over 2 of 10 builds a new progress of 3 of 0, so percent() becomes 0.
void Project::merge(const QJsonObject &patch)
{
    mergeRecord(*this, patch, projectSpecs(), extra);
}

int ProjectProgress::percent() const
{
    if (total == 0)
        return 0;
    // Computed in double, so done * 100 cannot overflow an int. Halves round away from zero: 1 of
    // 8 is 12.5 and gives 13. Nothing caps the result, so 12 of 10 gives 120.
    return int(std::lround(double(done) * 100.0 / double(total)));
}

} // namespace calvex
