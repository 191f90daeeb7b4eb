#pragma once

#include <QChar>
#include <QStringView>

#include <vector>

namespace calvex {

// What a mention token points at, by its trigger: "@" a person or an agent, "+" a document, "#" a
// channel.
enum class MentionKind : quint8 { Person, Document, Channel };

// One token of message content: trigger, "[", label, "](", id, ")". The label is one or more
// characters other than "]"; the id one or more of 0-9, a-f and "-" (server ids are lower-case
// UUIDs). Anything else is literal text.
struct MentionToken
{
    MentionKind kind = MentionKind::Person;
    qsizetype start = 0;  // of the trigger
    qsizetype length = 0; // up to and including the closing parenthesis
    QStringView label;
    QStringView id;
};

// Every token of `text`, left to right and never overlapping, in linear time.
std::vector<MentionToken> findMentionTokens(QStringView text);

QChar mentionTrigger(MentionKind kind);

} // namespace calvex
