#pragma once

#include <QStringList>

struct FuzzReport
{
    int documents = 0;
    QStringList failures;
};

// Parses `count` random JSON documents (keys drawn mostly from the records' own wire keys, values of
// any type and shape) as every record kind, from a fixed seed. Checks that nothing crashes, that a
// record written and read again is unchanged, and that merge() equals a shallow merge of the JSON.
FuzzReport fuzzRecords(quint32 seed, int count);
