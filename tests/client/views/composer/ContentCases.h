/*
 * Holds a table of Markdown texts, each with the text expected after it has been read into a
 * document and written out again. Every row is plain constant data, so a test can loop over the
 * table and use the name to say which row failed.
 */
#pragma once

// Content texts and what reading them back and writing them again gives (kept out of files
// with Q_OBJECT: moc misreads some raw strings).

struct RoundTripCase
{
    const char *name;
    const char *input;
    const char *output;
};

// In three rows the output differs from the input, where writing puts the text in order: outer
// white space goes, `1.` and `3.` become `1.` and `2.`, and an unclosed code block gets its
// closing fence. The others must come back unchanged.
inline constexpr RoundTripCase roundTripCases[] = {
    {"two paragraphs", "a\nb", "a\nb"},
    {"empty text", "", ""},
    {"outer white space trimmed", "  x  \n", "x"},
    {"empty line kept inside", "a\n\nb", "a\n\nb"},
    {"bold link keeps its text", "**[x](https://e.org)**", "**[x](https://e.org)**"},
    {"bold and italic", "***x***", "***x***"},
    {"each mark", "*i* ~~s~~ `c` __u__ [l](https://h)", "*i* ~~s~~ `c` __u__ [l](https://h)"},
    {"empty code span stays literal", "a `` b", "a `` b"},
    {"link without address stays literal", "[a]() b", "[a]() b"},
    {"headings", "# One\n###### Six", "# One\n###### Six"},
    {"seven hashes are text", "####### x", "####### x"},
    {"hash without space is text", "#x", "#x"},
    {"bullet list", "- a\n- b", "- a\n- b"},
    {"ordered list renumbered", "1. a\n3. b", "1. a\n2. b"},
    {"quote", "> q1\n> q2", "> q1\n> q2"},
    {"rule", "a\n---\nb", "a\n---\nb"},
    {"code block", "```js\nlet x = 1;\n\n**y**\n```", "```js\nlet x = 1;\n\n**y**\n```"},
    {"open code block ends with the text", "```\nopen", "```\nopen\n```"},
    {"two code blocks in a row", "```\na\n```\n```\nb\n```", "```\na\n```\n```\nb\n```"},
    {"actor token", "hi @[Claire Martin](0a1b-2c) !", "hi @[Claire Martin](0a1b-2c) !"},
    {"channel and document tokens", "#[general](ab12) +[plan.pdf](cd-34)",
     "#[general](ab12) +[plan.pdf](cd-34)"},
    {"upper-case id is no token", "@[x](ABC)", "@[x](ABC)"},
    {"token in bold stays a token", "**@[a](1)**", "**@[a](1)**"},
    {"list then paragraph", "- a\nb", "- a\nb"},
};
