// The standing table of a server that goes away in the middle of a session: the backend ended by the
// administrator, the whole cluster stopped at once (a cluster of the test's own), and the server's own
// timeout for a session left idle in a transaction. For each, every command that then meets the server:
// what the user is told, that nothing hangs or crashes, that "New connection" works afterwards, and that
// the server holds exactly what was committed.
#include "WindowFixture.h"

#include "connection/ui/UConnection.h"
#include "support/PrivateCluster.h"
#include "workbench/ui/CompletionPopup.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

namespace {

enum class Fault { Terminated, ClusterStopped, IdleTimeout };
enum class Command { RunSelect, RunInsert, Commit, CancelUpdates, Refresh, Export, Completion };

const char kCommitted[] = "CREATE TABLE kept(n int); INSERT INTO kept VALUES (1)";

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Command)

class ServerLossTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db, idle;
    std::unique_ptr<PrivateCluster> cluster;
    QTemporaryDir folder;

    // A connection of the test's own to the private cluster's database, for setting up and checking.
    std::unique_ptr<PgConnection> clusterConnection(const QString& database)
    {
        auto connection = std::make_unique<PgConnection>();
        ClusterScope scope(*cluster);
        connection->setHostName(cluster->host());
        connection->setUserName(cluster->user());
        connection->setPassword(cluster->password());
        connection->setDatabaseName(database);
        connection->open();
        return connection;
    }
    static QString Value(PgConnection& connection, const QString& sql)
    {
        const StatementOutcome outcome = connection.executeRaw(sql);
        return QString::fromUtf8(PQgetvalue(outcome.result.get(), 0, 0));
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("serverloss"));
        db->exec(QString::fromLatin1(kCommitted));
        idle = std::make_unique<TestDatabase>(QStringLiteral("idleloss"));
        idle->exec(QString::fromLatin1(kCommitted));
        cluster = std::make_unique<PrivateCluster>();
        clusterConnection(QStringLiteral("postgres"))->executeRaw(QStringLiteral("CREATE DATABASE lossdb"));
        clusterConnection(QStringLiteral("lossdb"))->executeRaw(QString::fromLatin1(kCommitted));
        // "New connection" writes the password file: a file of this test's own.
        qputenv("PGPASSFILE", QFile::encodeName(folder.filePath(QStringLiteral("pgpass"))));
    }
    // A row that failed half-way must not leave the next one without its server.
    void cleanup() { cluster->start(); }
    void cleanupTestCase()
    {
        cluster.reset();
        idle.reset();
        db.reset();
    }

    // What the user reads: that the connection was lost and uncommitted changes are discarded, then the
    // server's or libpq's own text; in a box for the transaction buttons and the refresh (one box,
    // however many lookups were left), in the messages pane for a statement. The status bar then no
    // longer names the database.
    void serverGoesAway_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("pane");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("stillConnected");
        const struct {
            const char* name;
            Fault fault;
            QString text;
        } faults[] = {
            {"backend terminated", Fault::Terminated,
             QStringLiteral("FATAL:  terminating connection due to administrator command")},
            {"cluster stopped at once", Fault::ClusterStopped,
             QStringLiteral("server closed the connection unexpectedly\n\tThis probably means the server "
                            "terminated abnormally\n\tbefore or while processing the request.")},
            {"idle-in-transaction timeout", Fault::IdleTimeout,
             QStringLiteral("FATAL:  terminating connection due to idle-in-transaction timeout")}};
        const QString separator(57, QLatin1Char('-'));
        const QStringList report{"Records: 2", separator, "Query time 00.000 sec.",
                                 separator,    "Query:",  "select n from kept",
                                 separator};
        for (const auto& fault : faults) {
            // The plain words first, then what the server or libpq said.
            const QString text =
                QStringLiteral(
                    "The connection to the server was lost; uncommitted changes are discarded.\n") +
                fault.text;
            const QStringList box{text}, inPane = text.split(QLatin1Char('\n'));
            auto row = [&](const char* command) {
                return std::ref(QTest::addRow("%s, %s", fault.name, command) << fault.fault);
            };
            row("run select").get() << Command::RunSelect << QStringList{} << inPane << " Error..." << false;
            row("run insert").get() << Command::RunInsert << QStringList{} << inPane << " Error..." << false;
            row("commit").get() << Command::Commit << box << QStringList{""} << "" << false;
            row("cancel updates").get() << Command::CancelUpdates << box << QStringList{""} << "" << false;
            row("refresh").get() << Command::Refresh << box << report << "" << false;
            // The rows are the client's: they export without the server, which is not even asked.
            row("export").get() << Command::Export << QStringList{"Success!"} << report << " Records: 2"
                                << true;
            // Completion offers the keywords; the rows went with the connection, and their count too.
            row("completion").get() << Command::Completion << QStringList{} << report << "" << false;
        }
    }
    void serverGoesAway()
    {
        QFETCH(Fault, fault);
        QFETCH(Command, command);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, pane);
        QFETCH(QString, label);
        QFETCH(bool, stillConnected);
        WindowFixture f;
        PgConnection& c = f.database->DBConnection;
        std::unique_ptr<ClusterScope> scope;
        QString database = db->name();
        if (fault == Fault::ClusterStopped) {
            scope = std::make_unique<ClusterScope>(*cluster);
            database = QStringLiteral("lossdb");
            c.setHostName(cluster->host());
            c.setUserName(cluster->user());
            c.setPassword(cluster->password());
            c.setDatabaseName(database);
            c.open();
        } else if (fault == Fault::IdleTimeout) {
            database = idle->name();
            f.connectTo(*idle);
        } else {
            f.connectTo(*db);
        }
        f.window->schemaBrowser().sBtnRefreshClick();
        f.run(QStringLiteral("insert into kept values (2)")); // left uncommitted
        f.run(QStringLiteral("select n from kept"));
        QCOMPARE(f.recordLabel(), QStringLiteral(" Records: 2"));
        const int pid = PQbackendPID(c.handle());
        f.window->setStatusPanel(2, QStringLiteral("Current database: ") + database);

        switch (fault) {
        case Fault::Terminated:
            db->exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
            break;
        case Fault::ClusterStopped:
            cluster->crash();
            break;
        case Fault::IdleTimeout: {
            // Set only now, once the rows are in: a time-out set for the whole session could also end
            // it between the statements above on a machine busy enough to pause the test for a second.
            c.executeRaw(QStringLiteral("SET idle_in_transaction_session_timeout = '1s'"));
            const QDeadlineTimer deadline(300000);
            while (!deadline.hasExpired() &&
                   idle->value(
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) !=
                       QLatin1String("0"))
                QThread::msleep(50);
            QVERIFY(!deadline.hasExpired());
            break;
        }
        }

        f.user.clear();
        const QString exportPath = folder.filePath(QStringLiteral("export.csv"));
        switch (command) {
        case Command::RunSelect:
            f.run(QStringLiteral("select n from kept"));
            break;
        case Command::RunInsert:
            f.run(QStringLiteral("insert into kept values (3)"));
            break;
        case Command::Commit:
            f.window->workbench().sbtnApplyClick();
            break;
        case Command::CancelUpdates:
            f.window->workbench().sbtnRollbackClick();
            break;
        case Command::Refresh:
            f.window->schemaBrowser().sBtnRefreshClick();
            break;
        case Command::Export:
            QFile::remove(exportPath);
            f.user.fileAnswers.push_back(exportPath);
            f.window->results().sbtnExportClick();
            break;
        case Command::Completion:
            f.window->widgets().MemoSQL->setText(QStringLiteral("ke"));
            f.window->widgets().MemoSQL->setCursorPosition(0, 2);
            f.window->workbench().showCompletion();
            break;
        }
        QCOMPARE(f.user.messages(), boxes);
        QStringList shown = f.paneLines();
        for (QString& line : shown)
            if (line.startsWith(QLatin1String("Query time ")))
                line = QStringLiteral("Query time 00.000 sec."); // the time varies
        QCOMPARE(shown, pane);
        QCOMPARE(f.recordLabel(), label);
        QCOMPARE(c.connected(), stillConnected);
        QCOMPARE(f.window->statusPanel(2).isEmpty(), !stillConnected);
        if (command == Command::Export) {
            QFile file(exportPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("n\r\n1\r\n2\r\n"));
        }
        if (command == Command::Completion)
            QVERIFY(!f.window->workbench().completion().entries().contains(QStringLiteral("kept")));
        QVERIFY(!f.anyBoxWithWaitCursor());
        QVERIFY(!QApplication::overrideCursor());

        // "New connection" works at once (the stopped cluster is started again first).
        if (fault == Fault::ClusterStopped)
            cluster->start();
        const QString host = fault == Fault::ClusterStopped ? cluster->host() : db->server().host;
        const QString user = fault == Fault::ClusterStopped ? cluster->user() : db->server().user;
        const QString password = fault == Fault::ClusterStopped ? cluster->password() : db->server().password;
        f.user.clear();
        f.user.onModal = [&](QDialog& dialog) {
            auto& d = static_cast<TFrmConnection&>(dialog);
            d.EditUser()->setText(user);
            d.EditPassword()->setText(password);
            d.EditDatabase()->setText(database);
            d.EditHost()->setText(host);
            d.BtnConnect()->click();
            return d.result();
        };
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(f.user.messages(), QStringList{"Success!"});
        QVERIFY(c.connected());
        QCOMPARE(f.window->widgets().treeInfo->topLevelItemCount(), 8);
        QCOMPARE(f.run(QStringLiteral("select n from kept")), QStringList{});
        QCOMPARE(f.recordLabel(), QStringLiteral(" Records: 1"));

        // Nothing committed is lost and nothing uncommitted survived.
        QCOMPARE(Value(c, QStringLiteral("SELECT string_agg(n::text, ',') FROM kept")), QStringLiteral("1"));
        c.close();
    }
};

TOVALIN_WINDOW_TEST_MAIN(ServerLossTest)
#include "tst_server_loss.moc"
