/*
 * Filters a fixed emoji table by name. setSearch stores the text and signals the change, and
 * emoji() builds the list anew from that text on each call, keeping the table's order.
 */
#include "EmojiPickerModel.h"

namespace calvex::composer {

namespace {

struct Emoji
{
    const char *emoji;
    const char *name;
};

// The strings are UTF-8. Entries with an empty name show only while the search is empty. Names
// must be lower case, because only the search text is lowered before comparing.
constexpr Emoji emojiList[] = {
    {"😀", "grinning"},   {"😂", "joy"},
    {"🤣", "rofl"},    {"😊", "blush"},
    {"😍", "heart eyes"}, {"🥰", "smiling hearts"},
    {"😎", "sunglasses"}, {"🤔", "thinking"},
    {"😅", ""},           {"😢", ""},
    {"😭", ""},           {"😱", ""},
    {"🤯", ""},        {"😤", ""},
    {"🥳", ""},        {"😴", ""},
    {"👍", "thumbs up"},  {"👎", "thumbs down"},
    {"👏", "clap"},       {"🙌", "hands"},
    {"🤝", ""},        {"💪", ""},
    {"🙏", ""},           {"✌️", ""},
    {"🔥", "fire"},       {"❤️", "heart"},
    {"💯", "100"},        {"⭐", ""},
    {"✅", "check"},      {"❌", "cross"},
    {"🎉", "party"},      {"🚀", "rocket"},
    {"💡", "idea"},       {"📌", "pin"},
    {"📎", ""},           {"🔗", ""},
    {"💬", "speech"},     {"👀", "eyes"},
    {"🤖", "robot"},   {"💻", ""},
    {"📝", ""},           {"📊", ""},
    {"🎯", ""},           {"⚡", ""},
    {"🔔", ""},           {"📁", ""},
    {"🗂️", ""},     {"📋", ""},
};

} // namespace

void EmojiPickerModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
}

QVariantList EmojiPickerModel::emoji() const
{
    const QString q = m_search.toLower();
    QVariantList out;
    for (const Emoji &e : emojiList) {
        const QString name = QString::fromUtf8(e.name);
        // The text is not trimmed and may match inside a name: "heart" keeps "heart eyes",
        // "smiling hearts" and "heart".
        if (!q.isEmpty() && (name.isEmpty() || !name.contains(q)))
            continue;
        out.append(QVariantMap{{QStringLiteral("emoji"), QString::fromUtf8(e.emoji)},
                               {QStringLiteral("name"), name}});
    }
    return out;
}

} // namespace calvex::composer
