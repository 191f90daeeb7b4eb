/*
 * Holds message texts paired with a written account of how each should render, as one table that
 * several tests walk. The pipeline test renders each text and compares describe() of the result
 * with the expected string, then does so again with an HTML comment appended to send the text
 * through the HTML parser. The message content test takes just the texts and checks that the drawn
 * run reads the same words as the rendered part. A row added here therefore has to hold on each of
 * these paths, not just the first.
 */
#pragma once

// Content texts and what they render to, in the form of ContentDescription.h. A plain header:
// moc misreads some raw string literals in files with Q_OBJECT.

struct ContentCase
{
    // Becomes the QTest::newRow() name in both test programs, so it appears in failure reports and
    // can select a single row on the command line. Keep it distinct, or a failure no longer points
    // to one row.
    const char *name;
    // UTF-8, turned into a QString with fromUtf8(). One test appends a blank line and an HTML
    // comment, so a text must not end inside an open code fence: the fence would take the comment
    // in as code and the two paths would differ.
    const char *content;
    // Compared character for character with describe(). Raw literals suit it because describe()
    // writes a line break as a backslash and an n, which is what a raw literal holds. The row that
    // needs byte escapes uses an ordinary literal instead and escapes its quotes. An empty string
    // means that no part is left, as for an image on its own.
    const char *expected;
};

// Inline, so that each source file including the header shares one definition. In the first row
// the tokens give way to their labels, "Hi Alice general"; both become chips, but just the channel
// adds an address, /channels/9f-3e, as a person has nowhere to go. The ids of the chips are
// lower-case hexadecimal digits and hyphens: ABC1 and 12g4 fall outside that and come out as plain
// links with the sign kept in the text. Long rows rely on adjacent literals being joined, raw and
// ordinary alike.
inline constexpr ContentCase contentCases[] = {
    // Chips.
    {"word, person and channel tokens", "Hi @[Alice](0a1b2c) #[general](9f-3e)",
     R"~(text "Hi Alice general" chips[person Alice 0a1b2c, channel general 9f-3e] links[/channels/9f-3e])~"},
    {"document token", "Read +[Charte d'équipe.md](d0c5)",
     R"~(text "Read Charte d'équipe.md" chips[document Charte d'équipe.md d0c5] links[/documents/files/d0c5])~"},
    {"label with spaces shown as written", "@[Claire **Martin**](abc)",
     R"~(text "Claire **Martin**" chips[person Claire **Martin** abc])~"},
    {"upper-case id is an ordinary link", "@[Bob](ABC1)", R"~(text "@Bob" links[ABC1])~"},
    {"id with other characters is an ordinary link", "#[x](12g4)", R"~(text "#x" links[12g4])~"},
    {"empty label is an empty link", "@[](abc) ok", R"~(text "@ ok" links[abc])~"},
    {"token inside inline code is a chip", "`@[A](ab)`", R"~(text "A" chips[person A ab])~"},
    {"token inside a code block stays as typed", "```\n@[A](ab)\n```", R"~(code "@[A](ab)")~"},
    {"token inside a link's text keeps the link", "[see #[dev](cd)](https://x.org)",
     R"~(text "see dev" chips[channel dev cd] links[https://x.org])~"},
    {"token in a link address stays as typed", "[x](https://x.org/@[A](ab))",
     R"~(text "x" links[https://x.org/@[A](ab)])~"},

    // Markdown.
    {"single line break", "one\ntwo", R"~(text "one\ntwo")~"},
    {"double underscores and asterisks are bold", "__a__ **b**", R"~(text "a b")~"},
    {"image shows nothing", "![the alt text](https://x.org/a.png)", ""},
    {"image beside text leaves the text", "look ![alt](a.png) here", R"~(text "look here")~"},
    {"task list without check boxes", "- [ ] todo\n- [x] done", R"~(text "todo\ndone")~"},
    {"table", "| a | b |\n|---|---|\n| 1 | 2 |", R"~(table "a\tb\n1\t2")~"},
    {"md fence renders", "```md\n# Title\n*x*\n```", R"~(h1 "Title" | text "x")~"},
    {"markdown fence renders", "before\n```markdown\n- a\n```", R"~(text "before" | text "a")~"},
    {"language fence stays code", "```python\nprint(1)\n```", R"~(code(python) "print(1)")~"},
    {"fence labelled mdx stays code", "```mdx\nx\n```", R"~(code(mdx) "x")~"},
    {"heading levels", "## Two\n###### Six", R"~(h2 "Two" | h6 "Six")~"},
    {"quote, rule, ordered list", "> q1\n> q2\n\n---\n\n1. one\n2. two",
     R"~(quote "q1\nq2" | rule | text "one\ntwo")~"},
    {"nested list", "- a\n  - b\n- c", R"~(text "a\nb\nc")~"},
    {"strike needs two tildes", "~~gone~~ ~kept~", R"~(text "gone ~kept~")~"},
    {"autolinked address", "see https://calvex.example/a?b=1 now",
     R"~(text "see https://calvex.example/a?b=1 now" links[https://calvex.example/a?b=1])~"},
    {"autolinked www address", "www.example.org",
     R"~(text "www.example.org" links[http://www.example.org])~"},

    // Emoticons.
    {"emoticon at the start of a line", "a\n:) b", R"~(text "a\n🙂 b")~"},
    {"emoticon after or before a letter stays", "a:) :)b", R"~(text "a:) :)b")~"},
    {"emoticon before a comma", ":-), ok", R"~(text "🙂, ok")~"},
    {"every emoticon", "<3 >:( :'( :-D :D xD XD :-) :) :-( :( ;-) ;) :-P :P :p :-O :O :o :-/ :/ :| :*",
     R"~(text "❤️ 😠 😢 😀 😀 😆 😆 🙂 🙂 🙁 🙁 😉 😉 😛 😛 😛 😮 😮 😮 😕 😕 😐 😘")~"},
    {"no emoticons in code", "`:)` and\n```\n:)\n```", R"~(text ":) and" | code ":)")~"},
    {"emoticon inside emphasis", "*:)*", R"~(text "🙂")~"},
    {"address is not an emoticon", "http://x.org", R"~(text "http://x.org" links[http://x.org])~"},

    // Cleaning.
    {"typed markup is cleaned", "<b>bold</b> <script>alert(1)</script>x", R"~(text "bold x")~"},
    {"unknown elements keep their text", "<section><mark>kept</mark></section>", R"~(text "kept")~"},
    {"styles and frames drop their content", "<style>p{}</style><iframe>no</iframe>ok", R"~(text "ok")~"},
    {"typed image is removed", "a <img src=x onerror=alert(1)> b", R"~(text "a b")~"},
    {"javascript link loses its address", "[x](javascript:alert(1))", R"~(text "x")~"},
    {"data link loses its address", "[x](data:text/html,hi)", R"~(text "x")~"},
    {"typed link with tab in its scheme", "<a href=\"jav&#x09;ascript:x\">y</a>", R"~(text "y")~"},
    {"typed link in upper case", "<a href=\"  JaVaScRiPt:x\">y</a>", R"~(text "y")~"},
    {"vbscript link", "<a href=\"vbscript:msgbox\">y</a>", R"~(text "y")~"},
    {"mailto link stays", "[mail](mailto:a@b.org)", R"~(text "mail" links[mailto:a@b.org])~"},
    {"server path link stays", "[ch](/channels/ab)", R"~(text "ch" links[/channels/ab])~"},
    {"typed marker character cannot forge a chip", "\xEF\xA3\xBE\xEE\x80\x80 @[A](ab)",
     "text \"\xEE\x80\x80 A\" chips[person A ab]"},

    // Long messages as people write them.
    {"announcement",
     "## Lancement de la version 2\n\nLa version 2 sort le **15 janvier**. Merci à toutes les "
     "équipes ! 🎉\n\n- notes : +[Notes v2.md](0b1c)\n- questions dans #[produit](7a7a)\n\n"
     "> Pensez à mettre à jour vos raccourcis :)",
     R"~(h2 "Lancement de la version 2" | text "La version 2 sort le 15 janvier. Merci à toutes les équipes ! 🎉" | )~"
     R"~(text "notes : Notes v2.md\nquestions dans produit" chips[document Notes v2.md 0b1c, channel produit 7a7a] )~"
     R"~(links[/documents/files/0b1c, /channels/7a7a] | quote "Pensez à mettre à jour vos raccourcis 🙂")~"},
    {"agent answer with code",
     "Voici la correction, @[Claire Martin](c1a1e) :\n\n```ts\nconst total = items"
     ".reduce((a, b) => a + b, 0);\n```\n\nLe test `total.spec.ts` passe ;)",
     R"~(text "Voici la correction, Claire Martin :" chips[person Claire Martin c1a1e] | )~"
     R"~(code(ts) "const total = items.reduce((a, b) => a + b, 0);" | text "Le test total.spec.ts passe 😉")~"},
    {"planning table",
     "Planning de la semaine :\n\n| Jour | Sujet |\n|---|---|\n| lundi | priorisation |\n"
     "| mercredi | revue des maquettes |",
     R"~(text "Planning de la semaine :" | table "Jour\tSujet\nlundi\tpriorisation\nmercredi\trevue des maquettes")~"},
};
