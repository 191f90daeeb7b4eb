#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace calvex::composer {

// An open suggestion trigger at the caret: where its character stands in the text run that ends at
// the caret, and what the user typed after it.
struct TriggerMatch
{
    QChar trigger;
    qsizetype start = 0; // of the trigger character, within the run
    QString query;
};

// The match of one trigger in `run`, the text that ends at the caret (chips, hard breaks, mark
// changes and the block start bound it). `runStartsBlock`: the run begins its paragraph, which a
// slash command needs.
std::optional<TriggerMatch> findTrigger(QStringView run, QChar trigger, bool runStartsBlock);
// The match nearest the caret among the triggers in use ("@#+", plus "/" for the composer).
std::optional<TriggerMatch> findAnyTrigger(QStringView run, QStringView triggers, bool runStartsBlock);

} // namespace calvex::composer
