#pragma once

// One block of a structured (system or agent) message. Blocks are a variant whose fields depend on
// `type`, and several keys arrive in either camelCase or snake_case, so a block keeps its object
// verbatim and offers typed readers that apply the defaults and the camelCase-first rule.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

#include <optional>

namespace calvex {

// A button of an "actions" block, or an element of a "context" block.
struct BlockElement
{
    QString type;
    QString text;     // `text`, else `label`
    QString actionId; // `actionId`, else `action_id`
    QString style;    // "primary", "danger" or empty
    QString icon;

    static BlockElement fromJson(const QJsonObject &json);
};

struct BlockOption
{
    QString value;
    QString label;

    static BlockOption fromJson(const QJsonObject &json);
};

// A field of a "form" block.
struct FormField
{
    QString key; // `key`, else `name`
    QString label;
    QString type; // "text", "textarea", "select", "checkbox", "date"
    QString placeholder;
    bool required = false;
    std::vector<BlockOption> options;

    static FormField fromJson(const QJsonObject &json);
};

struct MessageBlock
{
    QString type;
    // The block as received.
    QJsonObject json;

    static MessageBlock fromJson(const QJsonObject &json);
    QJsonObject toJson() const { return json; }

    // "section", "collapsible", "actions", "form", "progress", "context", "divider", "header",
    // "mention_invite"; blocks of any other type are skipped when rendering.
    bool isKnownType() const;

    QString text() const;
    QString icon() const;
    // "section": the short items, each its `text`, else its `label`.
    QStringList sectionFields() const;
    QString title() const;
    QString content() const;
    QString blockId() const;
    QString visibleTo() const;
    QString submitLabel() const;
    std::vector<BlockElement> elements() const;
    std::vector<FormField> formFields() const;
    // "progress": `done` (0 when absent) of `total` (1 when absent).
    double done() const;
    double total() const;
    // "mention_invite": the invited actor, "Unknown" when absent.
    QString actorName() const;
};

} // namespace calvex
