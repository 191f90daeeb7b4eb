#include "IconCatalogue.h"

#include <QHash>

namespace calvex {

namespace {

struct Entry
{
    const char *name;
    char32_t codePoint;
};

// Kebab-case names of ours; the comment gives the Material name when it differs.
constexpr Entry kIcons[] = {
    {"home", 0xe88a},
    {"direct", 0xe0ca},   // chat_bubble: a conversation with one person
    {"chat", 0xe0b7},     // chat
    {"activity", 0xe7f4}, // notifications (a bell)
    {"files", 0xe2c8},    // folder_open
    {"folder", 0xe2c7},
    {"plus", 0xe145}, // add
    {"add-circle", 0xe147},
    {"settings", 0xe8b8},     // a gear
    {"arrow-left", 0xe5c4},   // arrow_back
    {"arrow-right", 0xe5c8},  // arrow_forward
    {"history", 0xe8b5},      // schedule (a clock)
    {"clock", 0xe8b5},        // schedule
    {"search", 0xe8b6},       // a magnifier
    {"robot", 0xf06c},        // smart_toy
    {"close", 0xe5cd},        // an "x"
    {"hash", 0xe9ef},         // tag
    {"lock", 0xe897},         // a padlock
    {"kanban", 0xeb7f},       // view_kanban
    {"note", 0xf1fc},         // sticky_note_2
    {"chevron-down", 0xe5cf}, // expand_more
    {"chevron-up", 0xe5ce},   // expand_less
    {"chevron-right", 0xe5cc},
    {"check", 0xe5ca},
    {"check-circle", 0xe86c},
    {"x-circle", 0xe5c9}, // cancel
    {"circle", 0xe836},   // radio_button_unchecked: an empty circle
    {"dot", 0xef4a},      // circle: a filled one
    {"loader", 0xe863},   // autorenew
    {"warning", 0xe002},  // a triangle
    {"error", 0xe000},
    {"info", 0xe88e},
    {"help", 0xe8fd}, // help_outline
    {"more-horizontal", 0xe5d3},
    {"more-vertical", 0xe5d4},
    {"edit", 0xe3c9},
    {"delete", 0xe872},
    {"pin", 0xf10d},     // push_pin
    {"at", 0xe0e6},      // alternate_email
    {"sparkle", 0xe65f}, // auto_awesome
    {"attach", 0xe226},  // attach_file
    {"send", 0xe163},
    {"emoji", 0xea22}, // emoji_emotions
    {"reply", 0xe15e},
    {"thread", 0xe0bf}, // forum
    {"copy", 0xe14d},   // content_copy
    {"star", 0xe838},
    {"book", 0xe865},
    {"bell", 0xe7f4},
    {"star-outline", 0xe83a}, // star_border
    {"drafts", 0xe745},       // edit_note
    {"refresh", 0xe5d5},
    {"logout", 0xe9ba},
    {"download", 0xf090},
    {"upload", 0xf09b},
    {"file", 0xe24d},      // insert_drive_file
    {"file-text", 0xe873}, // description
    {"snippet", 0xf1c6},   // text_snippet
    {"image", 0xe3f4},
    {"code", 0xe86f},
    {"link", 0xe157},
    {"open-external", 0xe89e}, // open_in_new
    {"person", 0xe7fd},
    {"person-add", 0xe7fe},
    {"people", 0xe7ef},        // group
    {"bold", 0xe238},          // format_bold
    {"italic", 0xe23f},        // format_italic
    {"strikethrough", 0xe257}, // strikethrough_s
    {"list-bulleted", 0xe241},
    {"list-numbered", 0xe242},
    {"quote", 0xe244},       // format_quote
    {"underline", 0xe249},   // format_underlined
    {"text-format", 0xe165}, // text_format
    {"code-block", 0xe1b0},  // developer_mode
    {"bell-off", 0xe7f6},    // notifications_off
    {"inbox", 0xe156},
    {"mail", 0xe158},
    {"play", 0xe037}, // play_arrow
    {"stop", 0xe047},
    {"pause", 0xe034},
    {"archive", 0xe149},
    {"light-mode", 0xe518},
    {"dark-mode", 0xe51c},
    {"update", 0xe923},
    {"visibility", 0xe8f4},
    {"visibility-off", 0xe8f5},
    {"task", 0xe2e6},   // task_alt
    {"rocket", 0xeb9b}, // rocket_launch
    {"minimize", 0xe931},
    {"maximize", 0xe3c6}, // crop_square
};

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> icons = [] {
        QHash<QString, QString> map;
        for (const Entry &e : kIcons)
            map.insert(QString::fromLatin1(e.name), QString::fromUcs4(&e.codePoint, 1));
        return map;
    }();
    return icons;
}

} // namespace

QString IconCatalogue::glyph(const QString &name)
{
    return table().value(name);
}

QStringList IconCatalogue::names()
{
    QStringList all;
    for (const Entry &e : kIcons)
        all << QString::fromLatin1(e.name);
    return all;
}

} // namespace calvex
