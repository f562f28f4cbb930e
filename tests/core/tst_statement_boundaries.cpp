// The statements the splitter finds in real scripts are the ones psql sends for `psql -f FILE`, in order
// and text, as the server's own log shows them (log_statement = all).
#include "support/TestDatabase.h"
#include "workbench/StatementSplitter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString ReadUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// The log's entries, each with its continuation lines (the server starts those with a tab) joined back.
QStringList LogEntries(const QString& log)
{
    QStringList entries;
    for (const QString& line : log.split(u'\n')) {
        if (line.startsWith(u'\t') && !entries.isEmpty())
            entries.last() += u'\n' + line.mid(1);
        else
            entries.append(line);
    }
    return entries;
}

// What one backend sent, from its first statement that starts with `marker` to its disconnection. A
// statement the server could not parse is logged only with its error ("STATEMENT:"); one that failed
// later was logged before it ran as well, and did not finish ("duration:" follows every finished one).
QStringList SentBy(const QStringList& entries, const QString& pid, const QString& marker)
{
    const QString tag = u" ["_s + pid + u"] "_s;
    QStringList sent;
    bool started = false;
    bool running = false;
    for (const QString& entry : entries) {
        const qsizetype at = entry.indexOf(tag);
        if (at < 0)
            continue;
        const QStringView message = QStringView(entry).sliced(at + tag.size());
        if (!started) {
            started = message.startsWith(u"LOG:  statement: "_s + marker);
            continue;
        }
        if (message.startsWith(u"LOG:  disconnection:"))
            break;
        if (message.startsWith(u"LOG:  statement: ")) {
            sent << message.sliced(17).toString();
            running = true;
        } else if (message.startsWith(u"LOG:  duration: ")) {
            running = false;
        } else if (message.startsWith(u"STATEMENT:  ")) {
            if (!running)
                sent << message.sliced(12).toString();
            running = false;
        }
    }
    return sent;
}

// psql keeps a statement's leading block comments (and what follows them) but drops empty lines outside
// quotes and comments; the splitter's statement starts at its first token and keeps every line. Both
// are brought to psql's form of the same statement.
QString WithoutLeadingComments(const QString& sent)
{
    return sent.sliced(SplitScript(sent).front().start);
}

QString AsPsqlSendsIt(QStringView text, const ScriptPiece& piece)
{
    const QStringView body = text.sliced(piece.start, piece.end - piece.start);
    QStringList kept;
    qsizetype lineStart = 0;
    for (const QStringView line : body.split(u'\n')) {
        const auto inQuote = [&] {
            const std::vector<ScriptPiece> before = SplitScript(body.first(lineStart));
            return !before.empty() && before.back().kind == ScriptPiece::Kind::Unterminated;
        };
        if (!line.isEmpty() || inQuote())
            kept << line.toString();
        lineStart += line.size() + 1;
    }
    return kept.join(u'\n');
}

} // namespace

class TestStatementBoundaries final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"boundaries"_s);
        QVERIFY2(!db->value(u"SELECT pg_current_logfile()"_s).isEmpty(), "the server must log to a file");
    }
    void cleanupTestCase() { db.reset(); }

    void agreeWithPsql()
    {
        const QString data = qEnvironmentVariable("TOVALIN_TESTDATA");
        QVERIFY2(!data.isEmpty(), "TOVALIN_TESTDATA names the test data folder");
        QStringList paths{data + u"/pagila/pagila-schema.sql"_s};
        for (QDirIterator it(data + u"/sql-corpus"_s, {u"*.sql"_s}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            paths << it.next();
        paths.sort();
        QVERIFY(paths.size() > 20);

        QTemporaryDir scratch;
        int statements = 0;
        for (const QString& path : paths) {
            const QString text = ReadUtf8(path);
            QStringList found;
            for (const ScriptPiece& piece : SplitScript(text))
                if (piece.kind != ScriptPiece::Kind::MetaCommand)
                    found << AsPsqlSendsIt(text, piece);

            // The extension scripts begin with "\echo ... \quit", which would end psql at once: psql reads
            // the script with its meta-command lines left empty, which is how the splitter ignores them.
            QString forPsql;
            for (const QStringView line : QStringView(text).split(u'\n'))
                forPsql += (line.startsWith(u'\\') ? QString() : line.toString()) + u'\n';
            forPsql.chop(1);
            const QString file = scratch.filePath(QFileInfo(path).fileName());
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(forPsql.toUtf8());
            out.close();

            // Only what the log gains from here on is read: other tests log beside this one.
            const QString before = db->value(u"SELECT pg_current_logfile()"_s);
            const QString offset = db->value(u"SELECT (pg_stat_file('%1')).size"_s.arg(before));
            const QString marker = u"SELECT 'boundary oracle'"_s;
            QProcess psql;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"PGOPTIONS"_s,
                               u"-c log_statement=all -c log_duration=on -c log_disconnections=on "
                               "-c client_min_messages=error"_s);
            psql.setProcessEnvironment(environment);
            psql.start(u"psql"_s, {u"-X"_s, u"-q"_s, u"-At"_s, u"-d"_s, db->name(), u"-c"_s,
                                   marker + u", pg_backend_pid()"_s, u"-f"_s, file});
            QVERIFY(psql.waitForFinished(300000));
            QCOMPARE(psql.exitStatus(), QProcess::NormalExit);
            const QString pid =
                QString::fromUtf8(psql.readAllStandardOutput()).section(u'\n', 0, 0).section(u'|', 1);
            QVERIFY2(!pid.isEmpty(), qPrintable(path));

            // The collector writes a moment later; a log rotated meanwhile is read in both its files.
            QStringList sent;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const QString now = db->value(u"SELECT pg_current_logfile()"_s);
                    // Read as bytes: the collector may be in the middle of a character at the end.
                    const auto read = [&](const QString& sql) {
                        return QByteArray::fromHex(db->value(sql).mid(2).toLatin1());
                    };
                    QByteArray bytes =
                        read(u"SELECT pg_read_binary_file('%1', %2, (pg_stat_file('%1')).size - %2)"_s.arg(
                            before, offset));
                    if (now != before)
                        bytes += read(u"SELECT pg_read_binary_file('%1')"_s.arg(now));
                    const QString log = QString::fromUtf8(bytes);
                    const QStringList entries = LogEntries(log);
                    if (!std::any_of(entries.begin(), entries.end(), [&](const QString& entry) {
                            return entry.contains(u" ["_s + pid + u"] LOG:  disconnection:"_s);
                        }))
                        return false;
                    sent = SentBy(entries, pid, marker);
                    return true;
                }(),
                60000);
            // A text of comments alone (psql sends the last comment of a file) is an empty query to the
            // server: nothing that runs.
            QStringList statementsSent;
            for (const QString& text : sent)
                if (!SplitScript(text).empty())
                    statementsSent << WithoutLeadingComments(text);
            sent = statementsSent;
            const QString name = QDir(data).relativeFilePath(path);
            for (qsizetype i = 0; i < std::min(sent.size(), found.size()); ++i)
                QVERIFY2(sent[i] == found[i],
                         qPrintable(u"%1, statement %2:\npsql sent:\n%3\nthe splitter found:\n%4"_s.arg(name)
                                        .arg(i + 1)
                                        .arg(sent[i], found[i])));
            QCOMPARE(found.size(), sent.size());
            statements += found.size();
            qInfo("%s: %lld statements agree", qPrintable(name), qlonglong(found.size()));
        }
        qInfo("%lld files, %d statements: every one agrees with psql", qlonglong(paths.size()), statements);
    }
};

QTEST_GUILESS_MAIN(TestStatementBoundaries)
#include "tst_statement_boundaries.moc"
