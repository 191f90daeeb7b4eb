#pragma once

#include <QtGlobal>

namespace calvex {

// The elements rendered content may keep, plus two classes for everything else: `Other` is
// removed and its text kept, `Dropped` is removed with everything inside it (scripts, styles,
// embedded documents, form controls).
enum class HtmlTag : quint8 {
    Div,
    P,
    Br,
    Strong,
    B,
    Em,
    I,
    U,
    S,
    Del,
    Ul,
    Ol,
    Li,
    H1,
    H2,
    H3,
    H4,
    H5,
    H6,
    Blockquote,
    Code,
    Pre,
    A,
    Hr,
    Span,
    Table,
    Thead,
    Tbody,
    Tr,
    Th,
    Td,
    Other,
    Dropped,
};

inline int headingLevel(HtmlTag tag)
{
    return tag >= HtmlTag::H1 && tag <= HtmlTag::H6 ? int(tag) - int(HtmlTag::H1) + 1 : 0;
}

} // namespace calvex
