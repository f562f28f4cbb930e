// "New connection" against the real test server: the dialog's answers, the status bar, the
// password file, and what Abort leaves behind.
#include "WindowFixture.h"

#include "connection/PassFile.h"
#include "connection/ui/UConnection.h"
#include "db/HostLookup.h"
#include "support/TestNameServer.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QTreeWidget>

// Runs the connection dialog against one real database, created in initTestCase and shared by the
// tests. A typical test puts a script into f.user.onModal, triggers "New connection", which hands
// the dialog to that script, and then checks messages, window state and the password file.
// PGPASSFILE points into a temporary folder, and init removes the file before each test so that no
// stored password carries over. PGHOST, PGPORT and the service variables belong to the whole
// process, so a test that changes them has to put them back.
class ConnectionTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    // The folder and what was written into it disappear with the test object; passFile is only a
    // path inside it, and the file exists once a test or the program writes it.
    QTemporaryDir home;
    QString passFile;

    // Scripts the dialog: fills the fields, then runs `act` on it; the dialog's result is returned.
    static std::function<int(QDialog&)> Fill(const QString& user, const QString& password,
                                             const QString& database, const QString& host,
                                             std::function<void(TFrmConnection&)> act)
    {
        // Captures by value because the arguments are often temporaries that are gone when the
        // dialog opens. The cast is unchecked, so the script may only be installed where the next
        // modal dialog is a TFrmConnection. All four fields are overwritten, and an empty argument
        // therefore blanks its field.
        return [=](QDialog& dialog) {
            auto& d = static_cast<TFrmConnection&>(dialog);
            d.EditUser()->setText(user);
            d.EditPassword()->setText(password);
            d.EditDatabase()->setText(database);
            d.EditHost()->setText(host);
            act(d);
            // Read after act, so a button that closed the dialog has already set it; a dialog
            // nobody closed gives 0.
            return d.result();
        };
    }
    QByteArray passFileContent() const
    {
        // A file that is missing or cannot be opened reads as empty, so an isEmpty() check means
        // that no password was stored, not that the file exists.
        QFile file(passFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("connection"));
        db->exec(QStringLiteral("CREATE TABLE things(id int)"));
        passFile = home.filePath(QStringLiteral("pgpass"));
        // Set before the first window connects. libpq in this process reads it, and the psql
        // processes started later inherit it.
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
    }
    void cleanupTestCase() { db.reset(); }
    // Runs before each data row too. The result is ignored because the file is often not there
    // yet.
    void init() { QFile::remove(passFile); }

    void successNamesTheDatabaseAndWritesThePasswordFile()
    {
        WindowFixture f;
        const TestServer& s = db->server();
        f.user.onModal =
            Fill(s.user, s.password, db->name(), s.host, [](TFrmConnection& d) { d.BtnConnect()->click(); });
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(f.user.messages(), QStringList{"Success!"});
        QVERIFY(f.database->DBConnection.connected());
        QCOMPARE(f.window->statusPanel(2), QStringLiteral("Current database: %1@%2").arg(db->name(), s.host));
        // The fields are host, port, database, user and password. The port is written as *, which
        // libpq matches with any port.
        QCOMPARE(passFileContent(),
                 QStringLiteral("%1:*:%2:%3:%4\n").arg(s.host, db->name(), s.user, s.password).toUtf8());
        // Masks out the owner's bits and demands that no read or write bit for group or others is
        // left. On Unix libpq ignores a password file that is open to them.
        QCOMPARE(QFile(passFile).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(f.window->widgets().treeInfo->topLevelItemCount(), 8); // the tree was built
        // The password appears nowhere but in the password file.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!f.window->statusPanel(i).contains(s.password));
        QVERIFY(!f.window->widgets().MemoMsg->toPlainText().contains(s.password));
    }

    void emptyPasswordFieldKeepsThePasswordFileLine()
    {
        // As a saved profile and a password file written beforehand leave it: the field stays empty.
        const TestServer& s = db->server();
        const QByteArray line =
            QStringLiteral("%1:*:%2:%3:%4\n").arg(s.host, db->name(), s.user, s.password).toUtf8();
        QFile file(passFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The unrelated entry goes first so that the final comparison can tell whether the used
        // line was moved to the front.
        file.write("otherhost:*:otherdb:someone:secret\n" + line);
        file.close();
        // Without this the file could keep group or other read bits from the umask; libpq would
        // then ignore it, and the empty field would leave no password to log in with.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        WindowFixture f;
        f.user.onModal =
            Fill(s.user, QString(), db->name(), s.host, [](TFrmConnection& d) { d.BtnConnect()->click(); });
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(f.user.messages(), QStringList{"Success!"});
        // The matching line now leads, appears once and still holds its password; the other entry
        // follows unchanged.
        QCOMPARE(passFileContent(), line + "otherhost:*:otherdb:someone:secret\n");
    }

    void refusedConnectionShowsLibpqTextAndKeepsTheDialogOpen_data()
    {
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<QString>("expected");
        // The expected text names the user, so this row holds only while the test server's user is
        // postgres.
        QTest::newRow("wrong password") << true << "password authentication failed for user \"postgres\"";
        QTest::newRow("unknown database") << false << "database \"nowhere_db\" does not exist";
    }
    void refusedConnectionShowsLibpqTextAndKeepsTheDialogOpen()
    {
        QFETCH(bool, wrongPassword);
        QFETCH(QString, expected);
        WindowFixture f;
        const TestServer& s = db->server();
        // Starts at a value the dialog does not report here, so the later comparison with 0 also
        // proves that the script ran.
        int resultAfterClick = -1;
        // Each row spoils one value only: the wrong password goes with the real database, and the
        // unknown database with the right password. The result is read between the two clicks
        // because Abort would end the dialog.
        f.user.onModal =
            Fill(s.user, wrongPassword ? QStringLiteral("bad") : s.password,
                 wrongPassword ? db->name() : QStringLiteral("nowhere_db"), s.host, [&](TFrmConnection& d) {
                     d.BtnConnect()->click();
                     resultAfterClick = d.result(); // still open: no result yet
                     d.sbtnExit()->click();
                 });
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(resultAfterClick, 0);
        QCOMPARE(f.user.messages().size(), 1);
        // Looks for a part of the message, since libpq may put its own words, such as the host and
        // port, around the server's text.
        QVERIFY2(f.user.messages()[0].contains(expected), qPrintable(f.user.messages()[0]));
        QVERIFY(!f.database->DBConnection.connected());
        QVERIFY(passFileContent().isEmpty());
    }

    // The tree keeps the old objects until the next refresh, but the status bar names no database
    // that is not connected.
    void abortLeavesNoConnectionAndNoDatabaseNamed()
    {
        WindowFixture f;
        const TestServer& s = db->server();
        f.user.onModal =
            Fill(s.user, s.password, db->name(), s.host, [](TFrmConnection& d) { d.BtnConnect()->click(); });
        f.window->connection().mnuNewConnectionClick();
        // Kept from the connected state; checking below that it was not empty gives the later
        // comparison with an empty panel its meaning.
        const QString status = f.window->statusPanel(2);
        // Leaves uncommitted work on the window's connection, so the count of 0 below shows that
        // Abort dropped it.
        f.database->DBConnection.execute(QStringLiteral("INSERT INTO things VALUES (1)"));

        // Drops "Success!" from the first dialog, so the message list at the end can be compared
        // exactly.
        f.user.clear();
        f.user.onModal = [](QDialog& d) {
            static_cast<TFrmConnection&>(d).sbtnExit()->click();
            return d.result();
        };
        f.window->connection().mnuNewConnectionClick();
        QVERIFY(!f.database->DBConnection.connected());
        QVERIFY(!status.isEmpty());
        QCOMPARE(f.window->statusPanel(2), QString());
        QCOMPARE(f.window->widgets().treeInfo->topLevelItemCount(), 8);
        // Asked through the test database, because the window's own connection is closed by now.
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM things")),
                 QStringLiteral("0")); // rolled back
        f.window->widgets().MemoSQL->setText(QStringLiteral("select 1"));
        f.window->widgets().sbtnRunQuery->click();
        // One message in all: the abort itself showed no box, and the query was stopped for want
        // of a connection.
        QCOMPARE(f.user.messages(), QStringList{"There is no connection..."});
    }

    // The grid empties with the old connection, and its record count goes with it, whether the dialog
    // then connects or is aborted.
    void newConnectionClearsTheRecordCount_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::newRow("connected again") << true;
        QTest::newRow("aborted") << false;
    }
    void newConnectionClearsTheRecordCount()
    {
        QFETCH(bool, connect);
        WindowFixture f;
        f.connectTo(*db);
        // Three rows give " Records: 3" and a row count of 3, so both have something to lose when
        // the dialog opens.
        f.run(QStringLiteral("select generate_series(1, 3)"));
        QCOMPARE(f.recordLabel(), QStringLiteral(" Records: 3"));
        QCOMPARE(f.database->DSGeneral.rowCount(), 3);
        const TestServer& s = db->server();
        f.user.clear();
        f.user.onModal = Fill(s.user, s.password, db->name(), s.host, [connect](TFrmConnection& d) {
            (connect ? d.BtnConnect() : d.sbtnExit())->click();
        });
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(f.database->DBConnection.connected(), connect);
        // Holds for both rows: even a successful new connection starts with an empty grid. The
        // label becomes empty too, rather than showing a count of 0.
        QCOMPARE(f.database->DSGeneral.rowCount(), 0);
        QCOMPARE(f.recordLabel(), QString());
    }

    // Whatever libpq filled in (the environment for an empty field, a service, a port typed with the
    // host) is what the status bar, the tree, the password file and the tools name.
    void libpqFillsTheEmptyFields_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("hostField");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("portOnToolLine");
        const QString port = qEnvironmentVariable("PGPORT");
        const QString name = db->name(), user = db->server().user;
        QTest::newRow("empty host") << user << name << QString() << QString() << false;
        // User, database and host fields are all empty here, so those values can only come from
        // the service entry; the password is still typed.
        QTest::newRow("service") << QString() << QString() << QString()
                                 << QStringLiteral("host=127.0.0.1\nport=%1\ndbname=%2\nuser=%3").arg(port, name, user)
                                 << false;
        QTest::newRow("host:port") << user << name << QStringLiteral("127.0.0.1:") + port << QString() << true;
        QTest::newRow("[address]:port") << user << name << QStringLiteral("[127.0.0.1]:") + port << QString() << true;
    }
    void libpqFillsTheEmptyFields()
    {
        QFETCH(QString, user);
        QFETCH(QString, database);
        QFETCH(QString, hostField);
        QFETCH(QString, service);
        QFETCH(bool, portOnToolLine);
        // Saved before PGPORT may be overwritten; it is needed both to restore the variable and to
        // check the -p option at the end.
        const QByteArray port = qgetenv("PGPORT");
        QTemporaryDir serviceFolder;
        const QString serviceFile = serviceFolder.filePath(QStringLiteral("pg_service.conf"));
        if (!service.isEmpty()) {
            QFile file(serviceFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("[tovalin_test]\n" + service + "\n").toUtf8());
            file.close();
            qputenv("PGSERVICEFILE", QFile::encodeName(serviceFile));
            qputenv("PGSERVICE", "tovalin_test");
            // With PGHOST gone, the host in the status bar and the tools can only have come from
            // the service.
            qunsetenv("PGHOST");
        }
        if (hostField.contains(QLatin1Char(':')))
            qputenv("PGPORT", "1"); // only the typed port reaches the server
        WindowFixture f;
        const TestServer& s = db->server();
        f.user.onModal = Fill(user, s.password, database, hostField,
                              [](TFrmConnection& d) { d.BtnConnect()->click(); });
        f.window->connection().mnuNewConnectionClick();
        QString script;
        // Takes the place of a terminal and reads the generated script while the call is running,
        // so the checks do not depend on the file still being there afterwards.
        f.user.onTerminal = [&](const QString& folder, const QString& name) {
            QFile file(folder + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                script = QString::fromUtf8(file.readAll());
            return ScriptRun{true, {}, 0, {}};
        };
        f.window->widgets().treeInfo->setFocus();
        // Must come before the environment is restored: the script has to be made under the same
        // variables as the connection.
        triggerMenuItem(*f.window, QStringLiteral("mnuPsql"));
        // Restored before the first check, because a failing QVERIFY or QCOMPARE returns at once
        // and would leave later tests with port 1 or the service still set.
        qputenv("PGPORT", port);
        qputenv("PGHOST", "127.0.0.1");
        qunsetenv("PGSERVICE");
        qunsetenv("PGSERVICEFILE");

        QVERIFY(f.database->DBConnection.connected());
        QCOMPARE(f.window->statusPanel(2), QStringLiteral("Current database: %1@127.0.0.1").arg(db->name()));
        QCOMPARE(f.window->widgets().treeInfo->topLevelItem(0)->text(0),
                 db->name() + QStringLiteral(" -h 127.0.0.1"));
        // The host is stored without the port or brackets that were typed, and the port stays *,
        // so all rows expect the same line.
        QCOMPARE(passFileContent(),
                 QStringLiteral("127.0.0.1:*:%1:%2:%3\n").arg(db->name(), s.user, s.password).toUtf8());
        QVERIFY2(script.contains(QStringLiteral("-h '127.0.0.1'")), qPrintable(script));
        // The script carries -p only when the port was typed with the host. In the other rows the
        // option must be absent.
        QCOMPARE(script.contains(QStringLiteral("-p '%1'").arg(QString::fromLatin1(port))), portOnToolLine);
    }

    // The tools log in with -w and the host field as typed: the password file must hold a line for the
    // host libpq looks up, for an empty field (PGHOST's host or socket folder) and for each host of a
    // list.
    void passwordFileLetsTheToolsLogIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("environmentHost"); // PGHOST while connecting and for the tools
        QTest::addColumn<QStringList>("lineHosts");
        QTest::addColumn<QStringList>("toolHosts"); // each given to psql -h
        const QString address = db->server().host;
        // Asks the server for its socket folder, so the row does not depend on where a given
        // installation puts it.
        const QString socketFolder = db->value(QStringLiteral("SHOW unix_socket_directories"));
        QTest::newRow("empty field, PGHOST an address")
            << "" << address << QStringList{address} << QStringList{""};
        QTest::newRow("empty field, PGHOST a socket folder")
            << "" << socketFolder << QStringList{socketFolder} << QStringList{"", socketFolder};
        // A list needs one password line per host, in list order. psql is then tried with each
        // host alone and with the whole list, which makes three runs.
        QTest::newRow("host list") << address + ",localhost" << address << QStringList{address, "localhost"}
                                   << QStringList{address, "localhost", address + ",localhost"};
    }
    void passwordFileLetsTheToolsLogIn()
    {
        QFETCH(QString, field);
        QFETCH(QString, environmentHost);
        QFETCH(QStringList, lineHosts);
        QFETCH(QStringList, toolHosts);
        const QByteArray oldHost = qgetenv("PGHOST");
        // A guard rather than a closing line, since a failed check leaves the function early.
        // PGHOST has to keep the row's value until the last psql run, where an empty -h falls back
        // to it.
        const auto restore = qScopeGuard([&] { qputenv("PGHOST", oldHost); });
        qputenv("PGHOST", environmentHost.toUtf8());
        WindowFixture f;
        const TestServer& s = db->server();
        f.user.onModal =
            Fill(s.user, s.password, db->name(), field, [](TFrmConnection& d) { d.BtnConnect()->click(); });
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(f.user.messages(), QStringList{"Success!"});
        QByteArray lines;
        for (const QString& host : lineHosts)
            lines += PassFileEscape(host).toUtf8() + ":*:" + db->name().toUtf8() + ':' + s.user.toUtf8() +
                     ':' + s.password.toUtf8() + '\n';
        QCOMPARE(passFileContent(), lines);
        for (const QString& host : toolHosts) {
            QProcess psql;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Otherwise psql could log in with the inherited password, and the run would prove
            // nothing about the password file.
            environment.remove(QStringLiteral("PGPASSWORD"));
            psql.setProcessEnvironment(environment);
            // -X skips the user's psqlrc, -w forbids a password prompt that would hang the test,
            // and -At prints bare values, so the output is exactly "7" and a newline.
            psql.start(QStringLiteral("psql"),
                       {"-X", "-w", "-At", "-h", host, "-U", s.user, "-d", db->name(), "-c", "select 7"});
            QVERIFY(psql.waitForFinished(30000));
            QVERIFY2(psql.exitCode() == 0 && psql.readAllStandardOutput() == "7\n",
                     qPrintable(QStringLiteral("psql -h '%1': %2").arg(host, psql.readAllStandardError())));
        }
    }

    // A host name whose name server never answers: the window's events go on, Escape in the dialog
    // abandons the attempt at once, and the dialog stays open for another try.
    void escapeAbandonsALookupThatNeverEnds()
    {
        const TestNameServer names({.addresses = {}, .delayMs = 0, .silent = true});
        SetLookupNameServerForTests("127.0.0.1", names.port(), 30);
        // Declared after the name server and therefore run before it is destroyed, so the lookup
        // setting never points at a server that is gone.
        const auto reset = qScopeGuard([] { SetLookupNameServerForTests({}, 0, 0); });
        WindowFixture f;
        const TestServer& s = db->server();
        qint64 took = -1;
        int ticks = 0, resultAfterEscape = -1;
        f.user.onModal = Fill(s.user, s.password, db->name(), QStringLiteral("db.tovalin.test"), [&](TFrmConnection& d) {
            QTimer escape;
            QObject::connect(&escape, &QTimer::timeout, [&] {
                // Over 20 ticks of 5 ms, a little more than 100 ms, show that events keep running
                // during the attempt. The question count makes sure the lookup has really begun
                // before Escape is sent.
                if (++ticks > 20 && names.questions() > 0) {
                    // Stopped first, so that only one Escape is sent; a second one could reach the
                    // dialog after the attempt has ended and close it.
                    escape.stop();
                    QTest::keyClick(&d, Qt::Key_Escape);
                }
            });
            escape.start(5);
            QElapsedTimer timer;
            timer.start();
            // The click returns only when the attempt is over, so the time and result taken right
            // after it describe the abandoned attempt. The timer on the stack stays alive
            // throughout.
            d.BtnConnect()->click();
            took = timer.elapsed();
            resultAfterEscape = d.result();
            d.sbtnExit()->click();
        });
        f.window->connection().mnuNewConnectionClick();
        QCOMPARE(f.user.messages(), QStringList{"The connection attempt was stopped."});
        QCOMPARE(resultAfterEscape, 0); // still open: Escape went to the attempt, not to the dialog
        // The limit includes the 100 ms or so before Escape is pressed.
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QVERIFY(!f.database->DBConnection.connected());
        QVERIFY(passFileContent().isEmpty());
    }

    void onlyThePasswordFieldConnectsOnEnter()
    {
        WindowFixture f;
        const TestServer& s = db->server();
        // Starts as true, so the check below fails if the script never gets as far as reading the
        // real state.
        bool connectedAfterOtherFields = true;
        f.user.onModal = Fill(s.user, s.password, db->name(), s.host, [&](TFrmConnection& d) {
            // All fields already hold valid values, so if Return in one of these three started an
            // attempt, it would succeed and be noticed.
            for (QLineEdit* edit : {d.EditUser(), d.EditDatabase(), d.EditHost()})
                QTest::keyClick(edit, Qt::Key_Return);
            connectedAfterOtherFields = f.database->DBConnection.connected();
            QTest::keyClick(d.EditPassword(), Qt::Key_Return);
        });
        f.window->connection().mnuNewConnectionClick();
        QVERIFY(!connectedAfterOtherFields);
        QVERIFY(f.database->DBConnection.connected());
        // A single "Success!" means that one attempt was made, the one from the password field.
        QCOMPARE(f.user.messages(), QStringList{"Success!"});
    }

    void dialogLayout()
    {
        WindowFixture f;
        // Built directly and not shown: captions and echo mode are set by construction, so no
        // server or script is needed.
        TFrmConnection d(*f.database, f.user);
        QCOMPARE(d.windowTitle(), QStringLiteral("Connection"));
        QCOMPARE(d.BtnSave()->text(), QStringLiteral("Save connection"));
        QCOMPARE(d.BtnConnect()->text(), QStringLiteral("Try to connect"));
        QCOMPARE(d.sbtnExit()->text(), QStringLiteral("Abort"));
        QCOMPARE(d.EditPassword()->echoMode(), QLineEdit::Password);
    }
};

TOVALIN_WINDOW_TEST_MAIN(ConnectionTest)
#include "tst_connection.moc"
