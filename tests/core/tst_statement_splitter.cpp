// The statements of a script and the one at the caret, in UTF-16 and in UTF-8 alike.
#include "workbench/StatementSplitter.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A piece as the tables below write it: its kind's letter, its text, and for an unterminated one the
// text from the open quote or comment on ("U select 'a; @'a;").
QString Written(QStringView text, const ScriptPiece& piece)
{
    // Start and end bound a half-open range, so a boundary that is off by a single blank changes
    // the written text and fails the comparison.
    const QString body = text.sliced(piece.start, piece.end - piece.start).toString();
    switch (piece.kind) {
    case ScriptPiece::Kind::Statement:
        return u"S "_s + body;
    case ScriptPiece::Kind::MetaCommand:
        return u"M "_s + body;
    case ScriptPiece::Kind::Unterminated:
        // The tail runs from openAt to the end of the text, not to piece.end, so it also shows how
        // much of the script the open quote or comment swallowed.
        return u"U "_s + body + u" @"_s + text.sliced(piece.openAt).toString();
    }
    // The switch has no default, so a kind added later would come out here as an empty string,
    // which no table expects for a piece.
    return {};
}

QStringList Written(QStringView text, const std::vector<ScriptPiece>& pieces)
{
    QStringList written;
    for (const ScriptPiece& piece : pieces)
        written << Written(text, piece);
    return written;
}

// The same pieces found in the text's UTF-8 form, with their byte offsets turned into UTF-16 ones.
std::vector<ScriptPiece> SplitAsUtf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // A byte offset becomes a UTF-16 one by decoding the bytes before it and counting the units.
    // In "select 'ж';" the letter takes two bytes but one unit, so the end at byte 12 becomes 11.
    // The offset has to fall between two characters, since a prefix cut inside one would not
    // decode to the same text.
    const auto utf16 = [&](qsizetype byte) { return QString::fromUtf8(utf8.first(byte)).size(); };
    std::vector<ScriptPiece> pieces = SplitScript(std::string_view(utf8.constData(), utf8.size()));
    for (ScriptPiece& piece : pieces) {
        piece.start = utf16(piece.start);
        piece.end = utf16(piece.end);
        // A negative openAt means nothing was left open. It has to stay negative, because
        // QByteArray::first takes no negative length.
        if (piece.openAt >= 0)
            piece.openAt = utf16(piece.openAt);
    }
    return pieces;
}

} // namespace

class TestStatementSplitter final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsAsPsqlDoes_data()
    {
        // The column names and types must match the QFETCH lines of the test function, which looks
        // them up by name at run time.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        // A comment before the first word is left out of the piece, while "-- tail" stays in
        // because the semicolon that ends the statement comes after it.
        QTest::newRow("two statements, blanks and comments belong to neither")
            << u"-- head\n  select 1; /* between */\n\nselect 2 -- tail\n;\n-- end\n"_s
            << QStringList{u"S select 1;"_s, u"S select 2 -- tail\n;"_s};
        // Without a semicolon the piece ends at its last word, so the blank line and the comment
        // behind it are cut off.
        QTest::newRow("the last statement needs no semicolon")
            << u"select 1;\nselect 2\n\n-- done\n"_s << QStringList{u"S select 1;"_s, u"S select 2"_s};
        QTest::newRow("doubled quotes") << u"select 'a;''b;'; select \"x;\"\"y\";"_s
                                        << QStringList{u"S select 'a;''b;';"_s, u"S select \"x;\"\"y\";"_s};
        // In the text, E'a\' is still open because the backslash escapes the quote, so the next
        // semicolon is string content. In 'c\' the backslash is an ordinary character and the
        // quote closes. In e'd\\' the two backslashes pair up, which leaves the quote free to
        // close.
        QTest::newRow("E strings escape, ordinary ones do not")
            << u"select E'a\\';b'; select 'c\\'; select e'd\\\\';"_s
            << QStringList{u"S select E'a\\';b';"_s, u"S select 'c\\';"_s, u"S select e'd\\\\';"_s};
        // The e belongs to the word "note", so the string is an ordinary one and closes right
        // after its backslash. Taken as a prefix, it would carry the string on past the semicolon.
        QTest::newRow("an E that ends a word is no prefix")
            << u"select note'a\\'; select 'x';"_s
            << QStringList{u"S select note'a\\';"_s, u"S select 'x';"_s};
        // The escape rule of the first part does not carry over the line break: 'b\' closes at its
        // second quote.
        QTest::newRow("a string continued on the next line is an ordinary one to psql")
            << u"select E'a'\n'b\\'; select 1;"_s
            << QStringList{u"S select E'a'\n'b\\';"_s, u"S select 1;"_s};
        QTest::newRow("U& B X N prefixes take no escapes")
            << u"select U&'a\\'; select U&\"b;\"; select B'1'; select X'f'; select N'c\\';"_s
            << QStringList{u"S select U&'a\\';"_s, u"S select U&\"b;\";"_s, u"S select B'1';"_s,
                           u"S select X'f';"_s, u"S select N'c\\';"_s};
        // A bare $$ inside $body$ closes nothing, because the closing tag has to equal the opening
        // one.
        QTest::newRow("dollar quotes, tagged and not")
            << u"do $$ begin; end $$; select $body$ a;$$; $body$; select $x$;$x$;"_s
            << QStringList{u"S do $$ begin; end $$;"_s, u"S select $body$ a;$$; $body$;"_s,
                           u"S select $x$;$x$;"_s};
        // In the first statement $1 is a parameter, the dollars of a$$b belong to a word and $ab
        // lacks its second dollar. After the number 1 and after the parameter $1 a quote does
        // open, so the semicolons in the other two are quoted text.
        QTest::newRow("dollars that open no quote")
            << u"select $1, a$$b, $ab c; select 1$$;$$; select $1$x$;$x$;"_s
            << QStringList{u"S select $1, a$$b, $ab c;"_s, u"S select 1$$;$$;"_s, u"S select $1$x$;$x$;"_s};
        // The "$a " near the end matches the first two characters of the closing tag and then
        // fails. The search has to go on from there and still find the $a$ that follows.
        QTest::newRow("a tag that is almost the closing one")
            << u"select $a$ $ab$ $b$ $a $a$; select 2;"_s
            << QStringList{u"S select $a$ $ab$ $b$ $a $a$;"_s, u"S select 2;"_s};
        QTest::newRow("nested block comments")
            << u"select /* a /* b; */ c; */ 1; /* x */ select 2;"_s
            << QStringList{u"S select /* a /* b; */ c; */ 1;"_s, u"S select 2;"_s};
        QTest::newRow("comment markers inside an operator")
            << u"select 1 +-- c;\n2; select 3 */* c; */ 4;"_s
            << QStringList{u"S select 1 +-- c;\n2;"_s, u"S select 3 */* c; */ 4;"_s};
        QTest::newRow("semicolons inside parentheses of a rule")
            << u"create rule r as on insert to t do also (insert into u values (1); delete from v); select 1;"_s
            << QStringList{
                   u"S create rule r as on insert to t do also (insert into u values (1); delete from v);"_s,
                   u"S select 1;"_s};
        // The unmatched parenthesis must not push the depth below zero, or the semicolon after it
        // would no longer count as being at the top level.
        QTest::newRow("a closing parenthesis too many")
            << u"select 1); select 2;"_s << QStringList{u"S select 1);"_s, u"S select 2;"_s};
        // The end of a case must not close the body. The depth goes to 1 at BEGIN, 2 at case, 1 at
        // its end and 0 at END, and the next semicolon then ends the statement.
        QTest::newRow("begin atomic bodies")
            << u"CREATE OR REPLACE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC select 1; "
               u"select case when true then 2 end; END; select 3;"_s
            << QStringList{
                   u"S CREATE OR REPLACE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC select 1; "
                   u"select case when true then 2 end; END;"_s,
                   u"S select 3;"_s};
        QTest::newRow("a procedure too, a transaction's begin not")
            << u"create procedure p() begin atomic insert into t values (1); end; begin; select 1;"_s
            << QStringList{u"S create procedure p() begin atomic insert into t values (1); end;"_s,
                           u"S begin;"_s, u"S select 1;"_s};
        // Here begin is a parameter's name. Counted as a body, it would swallow "select 2;" while
        // waiting for its end.
        QTest::newRow("begin inside the routine's parentheses counts not")
            << u"create function f(begin int) returns int return 1; select 2;"_s
            << QStringList{u"S create function f(begin int) returns int return 1;"_s, u"S select 2;"_s};
        QTest::newRow("lone semicolons are nothing to run")
            << u";; select 1;; /* c */ ;"_s << QStringList{u"S select 1;"_s};
        // A semicolon or a second backslash on the line starts nothing new, and the line break
        // itself is not part of the piece.
        QTest::newRow("meta-commands run to the end of their line")
            << u"\\set x 1\nselect 1;\n\\echo a; \\quit\n"_s
            << QStringList{u"M \\set x 1"_s, u"S select 1;"_s, u"M \\echo a; \\quit"_s};
        QTest::newRow("a meta-command ends the statement before it")
            << u"select 1 \\g\nselect 2;"_s << QStringList{u"S select 1"_s, u"M \\g"_s, u"S select 2;"_s};
        QTest::newRow("backslash-semicolon stays in the statement")
            << u"select 1 \\; select 2; select 3;"_s
            << QStringList{u"S select 1 \\; select 2;"_s, u"S select 3;"_s};
        QTest::newRow("a backslash in a string is no meta-command")
            << u"select '\\dt';"_s << QStringList{u"S select '\\dt';"_s};
        // An é before $$ continues a word, so no quote opens there, yet the same letter is valid
        // in a tag. These letters take two bytes in UTF-8, so the two splits see different offsets
        // for the same pieces.
        QTest::newRow("non-ASCII letters in words and tags")
            << u"select çé$$x, $é$ ; $é$; select 'ж';"_s
            << QStringList{u"S select çé$$x, $é$ ; $é$;"_s, u"S select 'ж';"_s};
        // The letter ť is U+0165, whose low byte 0x65 is an ASCII e. Code that narrowed the
        // character to eight bits would mistake it for the prefix.
        QTest::newRow("a letter past ASCII is never an E prefix")
            << u"select ť'a\\'; select 2;"_s << QStringList{u"S select ť'a\\';"_s, u"S select 2;"_s};
        QTest::newRow("an open string") << u"select 1;\nselect 'a;\nb;"_s
                                        << QStringList{u"S select 1;"_s, u"U select 'a;\nb; @'a;\nb;"_s};
        QTest::newRow("an open dollar quote")
            << u"select $f$ x; $g$;"_s << QStringList{u"U select $f$ x; $g$; @$f$ x; $g$;"_s};
        QTest::newRow("an open quoted identifier") << u"select \"a"_s << QStringList{u"U select \"a @\"a"_s};
        QTest::newRow("an open comment after a statement")
            << u"select 1; /* a /* b */ c"_s
            << QStringList{u"S select 1;"_s, u"U /* a /* b */ c @/* a /* b */ c"_s};
        QTest::newRow("an open comment inside a statement")
            << u"select 1 /* x"_s << QStringList{u"U select 1 /* x @/* x"_s};
        QTest::newRow("nothing but blanks and comments") << u"  -- a\n/* b */\n"_s << QStringList{};
    }
    void splitsAsPsqlDoes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(Written(text, SplitScript(text)), pieces);
        // The UTF-8 pieces are already in UTF-16 offsets, so both runs are held against the same
        // expected list.
        QCOMPARE(Written(text, SplitAsUtf8(text)), pieces);
    }

    void backslashesEscapeWithoutStandardStrings()
    {
        const QString text = u"select 'a\\'; b'; select 2;"_s;
        // With the flag set, the quote after the backslash is escaped and the string ends after b.
        // By default it ends at the backslash's quote, and the quote after b then opens a string
        // that runs to the end.
        const ScriptLexing off{.backslashEscapesInStrings = true};
        QCOMPARE(Written(text, SplitScript(text, off)),
                 (QStringList{u"S select 'a\\'; b';"_s, u"S select 2;"_s}));
        QCOMPARE(Written(text, SplitScript(text)),
                 (QStringList{u"S select 'a\\';"_s, u"U b'; select 2; @b'; select 2;"_s}));
    }

    // "|" marks the caret; the expected piece as the tables above write it, or empty for nothing.
    void findsThePieceAtTheCaret_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("piece");
        QTest::newRow("inside the first") << u"sel|ect 1;\nselect 2;"_s << u"S select 1;"_s;
        QTest::newRow("at a statement's start") << u"select 1;\n|select 2;"_s << u"S select 2;"_s;
        QTest::newRow("right after the semicolon") << u"select 1;|\nselect 2;"_s << u"S select 1;"_s;
        // Offset 9 is both the end of the first statement and the start of the second, and the
        // first one wins. In the row above with a line break between them, the caret at offset 10
        // touches the second alone.
        QTest::newRow("between two on one line takes the first")
            << u"select 1;|select 2;"_s << u"S select 1;"_s;
        QTest::newRow("blanks after it on its line") << u"select 1;   |\nselect 2;"_s << u"S select 1;"_s;
        QTest::newRow("blank lines after it") << u"select 1;\n\n  \n|\nselect 2;"_s << u"S select 1;"_s;
        // A statement that starts later on the caret's own line takes precedence over the one
        // before the blank lines.
        QTest::newRow("blanks before a statement on its line")
            << u"select 1;\n\n  |  select 2;"_s << u"S select 2;"_s;
        QTest::newRow("the last one without a semicolon, caret at the end")
            << u"select 1;\nselect 2\n\n|"_s << u"S select 2"_s;
        QTest::newRow("in a comment between statements")
            << u"select 1;\n-- a| note\nselect 2;"_s << QString();
        // A comment between the statement and the caret cuts the link that blank lines alone would
        // keep.
        QTest::newRow("past a comment after a statement")
            << u"select 1; -- note\n|\nselect 2;"_s << QString();
        QTest::newRow("blank lines at the top") << u"\n|\nselect 1;"_s << QString();
        QTest::newRow("an empty text") << u"|"_s << QString();
        QTest::newRow("on a meta-command") << u"select 1;\n\\d|t\n"_s << u"M \\dt"_s;
        QTest::newRow("in an open string") << u"select 1;\nselect 'a;|\n"_s << u"U select 'a;\n @'a;\n"_s;
        QTest::newRow("before an open string in its statement")
            << u"select 1;\nsel|ect 'a;\n"_s << u"U select 'a;\n @'a;\n"_s;
        // The comment opens on a later line, so it does not claim the caret.
        QTest::newRow("blank lines before an open comment take the statement before")
            << u"select 1;\n|\n/* open"_s << u"S select 1;"_s;
        QTest::newRow("in an open comment") << u"select 1;\n/* op|en"_s << u"U /* open @/* open"_s;
        QTest::newRow("in a quoted semicolon") << u"select ';|'; select 2;"_s << u"S select ';';"_s;
        QTest::newRow("a multi-byte statement") << u"select 'ж';\nselect 'й|';"_s << u"S select 'й';"_s;
    }
    void findsThePieceAtTheCaret()
    {
        QFETCH(QString, marked);
        QFETCH(QString, piece);
        const qsizetype caret = marked.indexOf(u'|');
        // The marker sits at the caret itself, so removing it leaves the caret's offset valid for
        // the cleaned text.
        const QString text = QString(marked).remove(caret, 1);
        const std::optional<ScriptPiece> found = PieceAtCaret(text, caret);
        // A piece that was found has at least its letter and a blank when written, so it cannot be
        // confused with the empty string for nothing.
        QCOMPARE(found ? Written(text, *found) : QString(), piece);

        const QByteArray utf8 = text.toUtf8();
        // The caret is converted by encoding the text before it. In the last row it is 21 in
        // UTF-16 and 23 in bytes, because two Cyrillic letters come before it.
        const std::optional<ScriptPiece> bytes =
            PieceAtCaret(std::string_view(utf8.constData(), utf8.size()), text.first(caret).toUtf8().size());
        const QString fromBytes =
            bytes ? Written(QString::fromUtf8(utf8),
                            ScriptPiece{
                                bytes->kind, QString::fromUtf8(utf8.first(bytes->start)).size(),
                                QString::fromUtf8(utf8.first(bytes->end)).size(),
                                bytes->openAt < 0 ? -1 : QString::fromUtf8(utf8.first(bytes->openAt)).size()})
                  : QString();
        QCOMPARE(fromBytes, piece);
    }

    // Every caret of a script finds the piece that splitting the whole text gives for it.
    void caretAgreesWithTheSplit()
    {
        const QString text =
            u"-- a\nselect 1; select 'x;'\n;\n\n\\dt\n/* c */ select $$;$$\n  ; select 'open"_s;
        const std::vector<ScriptPiece> pieces = SplitScript(text);
        // The caret also takes the position after the last character, hence the <= in the
        // condition.
        for (qsizetype caret = 0; caret <= text.size(); ++caret) {
            const std::optional<ScriptPiece> found = PieceAtCaret(text, caret);
            if (!found)
                continue;
            QVERIFY2(std::find(pieces.begin(), pieces.end(), *found) != pieces.end(),
                     qPrintable(u"caret %1"_s.arg(caret)));
            // A piece may start after the caret if nothing but blanks lie between. The first test
            // also guards the second, where a start before the caret would give a negative length.
            QVERIFY(found->start <= caret || text.sliced(caret, found->start - caret).trimmed().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestStatementSplitter)
#include "tst_statement_splitter.moc"
