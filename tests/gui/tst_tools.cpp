// The commands that run the PostgreSQL tools, in the window, with the real pg_dump, pg_restore and psql
// against the test server: console, backups, restore and the definitions of tables and views.
#include "WindowFixture.h"

#include "common/ui/QtInteraction.h"
#include "schema/ui/SchemaNodes.h"
#include "support/Files.h"
#include "support/PrivateDisplay.h"
#include "tools/CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Run before each case, so whatever a case changed in the schema is undone. MixedCase keeps its
// capitals because it is quoted, while the unquoted mixedcase is a different table: a command that
// loses the quotes on the way to pg_dump would name the wrong one. With items that makes the three
// tables the tree is checked for. v_items depends on items, so dropping items needs CASCADE.
const char kFixture[] = "DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public;\n"
                        "CREATE TABLE items(id int PRIMARY KEY, name text);\n"
                        "INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, 'three');\n"
                        "CREATE TABLE \"MixedCase\"(a int); CREATE TABLE mixedcase(b int);\n"
                        "CREATE VIEW v_items AS SELECT name FROM items;\n";

} // namespace

// Each case starts from a fresh schema and a fresh connected window. Commands are started through
// the window, and their effect is read back through db, the files in the two folders and what
// f->user recorded. Dialogs are answered from lists queued in f->user beforehand; messages() gives
// the plain boxes, while shown also holds confirmations and terminal runs. A case that sets
// onTerminal runs the script its own way, with its own environment.
class ToolsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    // Built in init() and destroyed in cleanup(). A case may destroy it earlier, as
    // failedBackupSaysWhy() does; the reset in cleanup() then finds null and does nothing.
    std::unique_ptr<WindowFixture> f;
    QTemporaryDir work;    // the working folder: scripts and tmp.txt land here
    QTemporaryDir backups; // a folder with a blank in its path
    QString backupFolder;
    // Put back at the end, so that the process does not stand in a folder that QTemporaryDir
    // removes when this object is destroyed.
    QString originalFolder;

    // Makes a node current, as a click would, for the commands that act on the current node. It
    // looks only at the group's direct children and compares the stored name case by case, so
    // MixedCase and mixedcase are told apart. The tree must have been refreshed since the object
    // was created.
    void select(const QString& group, const QString& name)
    {
        QTreeWidgetItem* parent = Group(*f->window, group);
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->data(0, kNodeNameRole).toString() == name) {
                f->window->widgets().treeInfo->setCurrentItem(parent->child(i));
                return;
            }
        // Ends the whole program: a QVERIFY here would only return from this helper, and the case
        // would go on with the wrong node current.
        qFatal("no node %s", qPrintable(name));
    }
    SqlEditor* editor() const { return f->window->widgets().MemoSQL; }
    // The table as one string, at the start "1:one,2:two,3:three". The order inside the aggregate
    // keeps the result independent of where rows lie on disk. It is asked through db and not the
    // window's connection, so it shows only what the window has committed.
    QString rows()
    {
        return db->value(QStringLiteral("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM items"));
    }
    // Clears the records first, so that what the caller then reads in messages() belongs to this
    // backup alone. The path comes back whether or not the backup succeeded; the caller has to
    // check.
    QString backup(bool compressed, const QString& name)
    {
        const QString path = QDir(backupFolder).filePath(name);
        f->user.clear();
        f->user.fileAnswers.push_back(path);
        if (compressed)
            f->window->tools().mnuCompressedBcpClick();
        else
            f->window->tools().mnuDumpClick();
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("tools"));
        originalFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // The blank and the ampersand both mean something to a shell: a path put into a script
        // without quotes would be split in words and cut at the ampersand.
        backupFolder = backups.filePath(QStringLiteral("my backups & more"));
        QVERIFY(QDir().mkpath(backupFolder));
    }
    void cleanupTestCase()
    {
        QDir::setCurrent(originalFolder);
        db.reset();
    }
    // The order matters: the tables must exist before the refresh reads them into the tree, and
    // the final clear drops anything recorded during the set-up. The previous window is destroyed
    // by cleanup() before this runs, since DROP SCHEMA would wait for any lock its session still
    // held on these tables.
    void init()
    {
        db->exec(QString::fromUtf8(kFixture));
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        f->user.clear();
    }
    void cleanup() { f.reset(); }

    void withoutConnectionNothingRuns()
    {
        f->database->DBConnection.close();
        // Earlier cases leave scripts and tmp.txt here. Only from an empty folder does the empty
        // listing at the end show that no script was written.
        for (const QString& file : QDir(work.path()).entryList(QDir::Files))
            QFile::remove(QDir(work.path()).filePath(file));
        editor()->setText(QStringLiteral("kept"));
        for (auto handler : {&ToolCommands::mnuPsqlClick, &ToolCommands::mnuDumpClick,
                             &ToolCommands::mnuCompressedBcpClick, &ToolCommands::mnuRestoreFromSQLClick}) {
            f->user.clear();
            (f->window->tools().*handler)();
            QCOMPARE(f->user.messages(), QStringList{"There is no connection..."});
            // messages() leaves out confirmations and terminal runs, so this count is what shows
            // that restore did not ask its question and no tool was started.
            QCOMPARE(f->user.shown.size(), 1);
        }
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{});
        QCOMPARE(editor()->text(), QStringLiteral("kept"));
    }

    void backupsWriteTheChosenFile_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("plain") << false;
        QTest::newRow("compressed") << true;
    }
    void backupsWriteTheChosenFile()
    {
        QFETCH(bool, compressed);
        // The compressed name has no extension on purpose: the file is later read at exactly this
        // path, so an extension added by the program would make the case fail.
        const QString path = backup(compressed, compressed ? QStringLiteral("db") : QStringLiteral("db.sql"));
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        const FileDialogRequest& request = f->user.fileRequests.last();
        QCOMPARE(request.title, compressed ? QStringLiteral("Save *.dump") : QStringLiteral("Save sql"));
        QCOMPARE(request.filter,
                 compressed ? QStringLiteral("dump|*.dump") : QStringLiteral("sql|*.sql; *.SQL"));
        QVERIFY(request.confirmOverwrite);
        // The script's two lines in the messages pane, the chosen name used as typed.
        const PgConnection& c = f->database->DBConnection;
        const ToolLogin login{c.userName(), c.hostName(), c.databaseName()};
        // pg_dump writes into the temporary file the program made, a new name each time.
        const QString pane = f->window->widgets().MemoMsg->toPlainText();
        // Takes the text between the last two single quotes. In a line ending in -f
        // '/b/db.sql.AbCdEf.part', field -1 is what follows the closing quote and field -2 is the
        // path. This holds as long as the path has no quote of its own and is the last thing
        // quoted.
        const QString temporary = pane.section(QLatin1Char('\''), -2, -2);
        // The 12 characters are the dot, six that vary and the five of ".part". The start and end
        // checks alone would also accept a longer or shorter middle.
        QVERIFY2(temporary.startsWith(path + QLatin1Char('.')) &&
                     temporary.endsWith(QLatin1String(".part")) && temporary.size() == path.size() + 12,
                 qPrintable(pane));
        // The varying name cannot be known beforehand, so the one read from the pane is put into
        // the expected command; everything else in the line is then compared in full.
        const QString line = RenderPosix(compressed ? CompressedBackupCommand(login, temporary)
                                                    : PlainBackupCommand(login, temporary))
                                 .value();
        QCOMPARE(f->window->widgets().MemoMsg->toPlainText(), QStringLiteral("#!/bin/sh\n") + line);
        QCOMPARE(FileBytes(QDir(work.path()).filePath(QStringLiteral("sdump.bat"))),
                 (QStringLiteral("#!/bin/sh\n") + line).toUtf8());
        // The script file was just found equal to the pane's text, so this check speaks for both:
        // the password is not in the command.
        QVERIFY(!f->window->widgets().MemoMsg->toPlainText().contains(db->server().password));
        // The last entry is the "Dump ok." box, so the one before it is the terminal run.
        QCOMPARE(f->user.shown[f->user.shown.size() - 2].kind, QStringLiteral("terminal"));
        QCOMPARE(f->user.shown[f->user.shown.size() - 2].text, QStringLiteral("sdump.bat"));
        const QByteArray content = FileBytes(path);
        // An archive in pg_dump's custom format begins with the letters PGDMP, whereas the plain
        // script is readable SQL.
        QVERIFY2(compressed ? content.startsWith("PGDMP") : content.contains("CREATE TABLE public.items"),
                 content.left(200).constData());
        QVERIFY(!QFileInfo::exists(temporary));
    }

    // A dump is the database's data: a new backup is its owner's only; one that replaces an older
    // backup keeps that file's mode.
    void backupModes()
    {
        const QString fresh = backup(false, QStringLiteral("fresh.sql"));
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        // This is mode 0600. Qt reports the rights of the current user besides those of the owner,
        // and the test owns the file, so both pairs are set.
        QCOMPARE(QFile::permissions(fresh),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QString shared = QDir(backupFolder).filePath(QStringLiteral("shared.sql"));
        QVERIFY(PutFile(shared, "-- older\n"));
        // Mode 0640, chosen to differ from the 0600 of a new backup: if the replacement did not
        // take over the old file's mode, the comparison at the end would fail.
        const auto groupReadable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(shared, groupReadable));
        backup(false, QStringLiteral("shared.sql"));
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        // Without this, a backup that left the old file alone would pass the mode check too.
        QVERIFY(FileBytes(shared).contains("CREATE TABLE public.items"));
        QCOMPARE(QFile::permissions(shared), groupReadable);
    }

    // Links planted where the program writes its own files: the backup's old temporary name, the
    // scripts, the definition's output (dangling) and the chosen backup itself. Nothing is written
    // through them; each name ends up a file of the program's.
    void plantedLinksAreNeverWrittenThrough()
    {
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        const QString absent = elsewhere.filePath(QStringLiteral("absent"));
        QVERIFY(PutFile(victim, "precious\n"));
        const QString chosen = QDir(backupFolder).filePath(QStringLiteral("linked.sql"));
        const QString ownFiles[] = {QDir(work.path()).filePath(QStringLiteral("sdump.bat")),
                                    QDir(work.path()).filePath(QStringLiteral("tmp.bat")), chosen};
        for (const QString& path : ownFiles) {
            // Creating a link fails when the name is taken, and earlier cases leave their scripts
            // under two of these names.
            QFile::remove(path);
            QVERIFY(QFile::link(victim, path));
        }
        QVERIFY(QFile::link(victim, chosen + QStringLiteral(".part")));
        const QString output = QDir(work.path()).filePath(QStringLiteral("tmp.txt"));
        QFile::remove(output);
        // The target does not exist, so a write that followed this link would create it, and the
        // check on absent would notice.
        QVERIFY(QFile::link(absent, output));

        backup(false, QStringLiteral("linked.sql"));
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        select(QStringLiteral("Tables"), QStringLiteral("items"));
        f->window->tools().mnuTblFullDDLClick();
        // The records were not cleared after the backup, so the one message is still the backup's:
        // the definition command added no box.
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        QVERIFY(editor()->text().contains(QLatin1String("CREATE TABLE public.items")));

        QCOMPARE(FileBytes(victim), QByteArray("precious\n"));
        QVERIFY(!QFileInfo::exists(absent));
        // isFile() follows links and would be true for a link to victim as well, so isSymLink()
        // has to be ruled out first.
        for (const QString& path : {ownFiles[0], ownFiles[1], ownFiles[2], output})
            QVERIFY2(!QFileInfo(path).isSymLink() && QFileInfo(path).isFile(), qPrintable(path));
        QVERIFY(FileBytes(chosen).contains("CREATE TABLE public.items"));
        // The temporary name has further characters before ".part", so this link was not replaced
        // and is still in the folder.
        QFile::remove(chosen + QStringLiteral(".part"));
    }

    void cancelledOrShortNameRunsNothing()
    {
        // An empty name is what a cancelled dialog gives. The second answer, "ab", is a name but
        // too short to be accepted. Nothing is cleared between the two commands, so their messages
        // collect in order.
        f->user.fileAnswers.push_back(QString());
        f->window->tools().mnuDumpClick();
        f->user.fileAnswers.push_back(QStringLiteral("ab"));
        f->window->tools().mnuCompressedBcpClick();
        QCOMPARE(f->user.messages(),
                 (QStringList{"Please select the correct file to save backup(sql plain text).",
                              "Please select the correct file to save backup(*.dump)."}));
    }

    // A backup that fails (here: pg_dump cannot lock a table the window's open transaction holds)
    // says so and leaves the old backup byte for byte.
    void failedBackupKeepsTheOldFile()
    {
        const QString path = QDir(backupFolder).filePath(QStringLiteral("kept.sql"));
        QVERIFY(PutFile(path, "-- an older backup\n"));
        // The lock lasts until the window's transaction ends, and nothing here ends it. ACCESS
        // EXCLUSIVE conflicts even with the ACCESS SHARE lock pg_dump takes on each table it
        // dumps, so the backup cannot get past it.
        f->run(QStringLiteral("lock table items in access exclusive mode"));
        backup(false, QStringLiteral("kept.sql"));
        const QStringList boxes = f->user.messages();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0] != QStringLiteral("Dump ok.") && boxes[0].contains(QLatin1String("1")),
                 qPrintable(boxes[0]));
        QCOMPARE(FileBytes(path), QByteArray("-- an older backup\n"));
        // No temporary file may be left beside the old backup after the failure either.
        QCOMPARE(QDir(backupFolder).entryList({QStringLiteral("kept.sql.*")}, QDir::Files), QStringList());
        // The wait cursor shows while the tool runs, and is gone before the box.
        for (const auto& shown : f->user.shown)
            QCOMPARE(shown.waitCursor, shown.kind == QLatin1String("terminal"));
    }

    // Back up, change and delete rows, restore: the original rows come back exactly.
    void restoreBringsBackTheBackup()
    {
        const QString original = rows();
        const QString path = backup(true, QStringLiteral("round.dump"));
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        f->run(QStringLiteral("update items set name = 'changed' where id = 1"));
        f->run(QStringLiteral("delete from items where id = 2"));
        // Commits the two changes. Until then rows(), which asks through another session, would
        // still return the original string.
        f->window->workbench().sbtnApplyClick();
        QVERIFY(rows() != original);

        editor()->setText(QStringLiteral("unsaved"));
        // Even a select leaves a transaction open, and its lock stays until that ends. The restore
        // needs a stronger lock on items, so it can succeed only if the window's transaction is
        // ended first; otherwise the program would wait for itself.
        f->run(QStringLiteral("select * from items")); // the window's own reading lock on items
        // Running the select put its own text in the editor, so the text that Undo must bring back
        // is set again.
        editor()->setText(QStringLiteral("unsaved"));
        f->user.clear();
        f->user.fileAnswers.push_back(path);
        f->window->tools().mnuRestoreFromSQLClick();
        QCOMPARE(f->user.shown.first().kind, QStringLiteral("confirm"));
        QCOMPARE(f->user.shown.first().text, QStringLiteral("This action will replace current data: %1 -h %2")
                                                 .arg(db->name(), db->server().host));
        QCOMPARE(f->user.messages(), QStringList{"Restore database, ok."});
        QCOMPARE(rows(), original);
        const FileDialogRequest& request = f->user.fileRequests.last();
        QCOMPARE(request.title, QStringLiteral("Open existing *.dump file"));
        QCOMPARE(request.filter, QStringLiteral("dump|*.dump"));
        // The workspace was cleared, its text one Undo away; the tree was read again.
        QCOMPARE(editor()->text(), QString());
        editor()->undo();
        QCOMPARE(editor()->text(), QStringLiteral("unsaved"));
        QVERIFY(
            f->window->widgets().MemoMsg->toPlainText().startsWith(QStringLiteral("#!/bin/sh\npg_restore ")));
        // items, MixedCase and mixedcase.
        QCOMPARE(Group(*f->window, QStringLiteral("Tables"))->childCount(), 3);
        // The restore dialog remembers where it was.
        f->user.clear();
        // Only the question gets an answer. With no file name queued the dialog yields none, so
        // the command stops after it has shown which name it proposes.
        f->user.confirmAnswers = {true};
        f->window->tools().mnuRestoreFromSQLClick();
        QCOMPARE(f->user.fileRequests.last().fileName, QStringLiteral("round.dump"));
        QCOMPARE(f->user.messages(), QStringList{"Please select the correct dump file(compressed backup)."});
    }

    // A restore that cannot log in fails, says so, and changes nothing.
    void failedRestoreChangesNothing()
    {
        const QString path = backup(true, QStringLiteral("wrong.dump"));
        f->run(QStringLiteral("delete from items where id = 3"));
        f->window->workbench().sbtnApplyClick();
        // Taken after the delete is committed, it reads "1:one,2:two", while the backup holds
        // three rows. A restore that had run after all would therefore show as a difference.
        const QString before = rows();
        QTemporaryDir passwords;
        const QString wrong = passwords.filePath(QStringLiteral("pgpass"));
        // The line matches any host, port, database and user, so whatever login the script uses
        // gets this password.
        QVERIFY(PutFile(wrong, "*:*:*:*:not-the-password\n"));
        // libpq ignores a password file that others may read. The login would then fail for want
        // of a password, and the message checked below would be a different one.
        QFile::setPermissions(wrong, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f->user.onTerminal = [&](const QString& folder, const QString& script) {
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("PGPASSFILE"), wrong);
            return RunScriptHidden(folder, script, environment);
        };
        f->user.clear();
        f->user.fileAnswers.push_back(path);
        f->window->tools().mnuRestoreFromSQLClick();
        // The handler refers to local variables of this case, so it must not outlive them; init()
        // makes a new window, but cleanup() still runs with this one.
        f->user.onTerminal = nullptr;
        // The tool's own last words follow, here the server's refusal of the password.
        const QStringList boxes = f->user.messages();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(
            boxes[0].startsWith(QLatin1String("The restore failed (pg_restore ended with status 1); it ran "
                                              "as one transaction, so the database was not changed.\n")) &&
                boxes[0].contains(QLatin1String("password authentication failed")),
            qPrintable(boxes[0]));
        QCOMPARE(rows(), before);
        QCOMPARE(Group(*f->window, QStringLiteral("Tables"))->childCount(), 3); // refreshed all the same
    }

    // A backup that fails ends its message with the tool's own words: a table the role may not read,
    // a pg_dump that is not there.
    void failedBackupSaysWhy_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("withoutTools");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        // The expected text stops before the object's name, so it does not depend on which object
        // pg_dump is refused first.
        QTest::newRow("permission denied")
            << "CREATE TABLE secret(x int); REVOKE ALL ON secret FROM PUBLIC" << false << "1"
            << "pg_dump: error: query failed: ERROR:  permission denied for";
        QTest::newRow("no pg_dump") << "" << true << "127"
                                    << "pg_dump: not found";
    }
    void failedBackupSaysWhy()
    {
        QFETCH(QString, setup);
        QFETCH(bool, withoutTools);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        const QString role = QStringLiteral("tools_limited");
        // A role belongs to the whole cluster, so dropping the schema does not remove one left by
        // a run that stopped half-way. init() has already dropped items together with any grant on
        // it, which would keep the role from being dropped.
        db->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        if (!setup.isEmpty()) {
            db->exec(setup);
            // The role is created after secret and is granted nothing on it, so pg_dump, logging
            // in as this role, is refused. The window must reconnect because the backup uses the
            // login of its connection.
            db->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'limited'; GRANT ALL ON items TO %1")
                         .arg(role));
            f->database->DBConnection.close();
            PgConnection& c = f->database->DBConnection;
            c.setUserName(role);
            c.setPassword(QStringLiteral("limited"));
            c.open();
        }
        QTemporaryDir passwords;
        const QString passFile = passwords.filePath(QStringLiteral("pgpass"));
        // Both rows of the data share this file: the first line serves the limited role, the
        // second the server's usual user, with which the row without pg_dump stays connected.
        // libpq takes the first line that matches.
        QVERIFY(PutFile(passFile, QStringLiteral("*:*:*:%1:limited\n*:*:*:%2:%3\n")
                                      .arg(role, db->server().user, db->server().password)
                                      .toUtf8()));
        QFile::setPermissions(passFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // An empty folder used as the whole PATH. The script names /bin/sh in full and can still
        // start, but the shell does not find pg_dump and ends with 127, its status for a command
        // not found.
        QTemporaryDir noTools;
        f->user.onTerminal = [&](const QString& folder, const QString& script) {
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("PGPASSFILE"), passFile);
            if (withoutTools)
                environment.insert(QStringLiteral("PATH"), noTools.path());
            return RunScriptHidden(folder, script, environment);
        };
        const QString path = backup(false, QStringLiteral("why.sql"));
        f->user.onTerminal = nullptr;
        const QStringList boxes = f->user.messages();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(
            boxes[0].startsWith(
                QStringLiteral("The backup failed (pg_dump exit status %1); nothing was written to %2.\n")
                    .arg(status, path)) &&
                boxes[0].contains(reason),
            qPrintable(boxes[0]));
        QVERIFY(!QFileInfo::exists(path));
        if (!setup.isEmpty()) {
            // The window is logged in as the role, so its session goes first. The grants must be
            // revoked before DROP ROLE, which refuses a role that still has privileges.
            f.reset();
            db->exec(
                QStringLiteral("DROP TABLE secret; REVOKE ALL ON items FROM %1; DROP ROLE %1").arg(role));
        }
    }

    // A restore that must wait for a lock another session holds: Escape and Stop end it at once, and
    // left alone it ends after the tools' 10 s lock time-out, which pg_restore takes off its own
    // sessions. The other session lets go after 60 s, so a restore that nothing ended would end well.
    void lockedRestore_data()
    {
        QTest::addColumn<QString>("stopBy");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Stop button") << "button";
        QTest::newRow("lock time-out") << "";
    }
    // The restore command returns only when the tool has ended, but events are handled meanwhile.
    // That is how the two timers below can press Escape or Stop and count sessions while it waits.
    void lockedRestore()
    {
        QFETCH(QString, stopBy);
        const QString path = backup(true, QStringLiteral("locked.dump"));
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        QProcess holder;
        // ACCESS SHARE is the weakest table lock and conflicts only with ACCESS EXCLUSIVE, so
        // other readers go on and only the restore's replacing of the table has to wait. With -w
        // psql fails instead of asking for a password nobody would type.
        holder.start(QStringLiteral("psql"),
                     {"-X", "-w", "-d", db->name(), "-c",
                      "BEGIN; LOCK TABLE items IN ACCESS SHARE MODE; SELECT pg_sleep(60);"});
        const QString granted =
            QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                           "WHERE c.relname = 'items' AND l.granted AND l.pid <> pg_backend_pid()");
        // Runs on every way out, including the early return of a failed check. It is declared
        // after holder, so it runs before the process object is destroyed. Killing psql alone does
        // not wake its session in the server, hence the termination by lock, which waits up to 10
        // seconds for the session to be gone.
        const auto endHolder = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
            // Its session would sleep on with the lock, into the next case.
            db->exec(QStringLiteral("SELECT pg_terminate_backend(l.pid, 10000) FROM pg_locks l JOIN pg_class c "
                                    "ON c.oid = l.relation WHERE c.relname = 'items' AND l.granted "
                                    "AND l.pid <> pg_backend_pid()"));
        });
        // Starting psql takes time. Were the restore begun before the lock is held, it could
        // finish without ever waiting.
        QTRY_COMPARE_WITH_TIMEOUT(db->value(granted), QStringLiteral("1"), 20000);
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (stopBy == QLatin1String("escape"))
                QTest::keyClick(editor(), Qt::Key_Escape);
            else
                QTest::mouseClick(f->window->widgets().sbtnStop, Qt::LeftButton);
        });
        // The two seconds run from before the restore is started, leaving it time to reach the
        // lock. For the time-out row the timer is never started.
        if (!stopBy.isEmpty())
            stopper.start(2000);
        f->user.clear();
        f->user.fileAnswers.push_back(path);
        // The restore's session, while it waits: this process's restores only, since other tests restore
        // into the same cluster at the same time.
        const QString restoring =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'pg_restore (tovalin %1.%'")
                .arg(QCoreApplication::applicationPid());
        // The highest count of all looks is kept, because the session is gone by the time the
        // command returns and the last look could find 0.
        int restoreSessionsSeen = 0;
        QTimer looker;
        QObject::connect(&looker, &QTimer::timeout, [&] { restoreSessionsSeen = qMax(restoreSessionsSeen, db->value(restoring).toInt()); });
        looker.start(500);
        QElapsedTimer took;
        took.start();
        f->window->tools().mnuRestoreFromSQLClick();
        looker.stop();
        const QStringList boxes = f->user.messages();
        QCOMPARE(boxes.size(), 1);
        if (stopBy.isEmpty()) {
            QVERIFY2(boxes[0].startsWith(QLatin1String("The restore failed (pg_restore ended with status 1)")),
                     qPrintable(boxes[0]));
            QVERIFY2(boxes[0].contains(QLatin1String(
                         "It waited longer than 10 seconds for a lock that another session holds, and was stopped.")),
                     qPrintable(boxes[0]));
            // The server's wording for a cancel request; its own lock time-out is worded
            // differently. So the waiting statement was cancelled from outside the restore's
            // session.
            QVERIFY2(boxes[0].contains(QLatin1String("canceling statement due to user request")), qPrintable(boxes[0]));
            // The lower bound shows that the full 10 seconds were waited. The upper one stays well
            // below the holder's 60, so the end cannot have come from the lock being released.
            QVERIFY2(took.elapsed() >= 10000 && took.elapsed() < 40000, qPrintable(QString::number(took.elapsed())));
        } else {
            QVERIFY2(boxes[0].startsWith(QLatin1String("The tool was stopped.")), qPrintable(boxes[0]));
        }
        // The lock's holder is still there, so the restore ended in spite of the lock and not
        // because it was let through.
        QCOMPARE(holder.state(), QProcess::Running);
        QCOMPARE(restoreSessionsSeen, 1);
        // The restore's session went with it.
        QTRY_COMPARE_WITH_TIMEOUT(db->value(restoring), QStringLiteral("0"), 10000);
    }

    void restoreAnsweredNoRunsNothing()
    {
        // Leaves a result in the window, so that the two checks at the end can show it cleared
        // although the answer was no.
        f->run(QStringLiteral("select 1"));
        f->user.clear();
        f->user.confirmAnswers = {false};
        f->window->tools().mnuRestoreFromSQLClick();
        QCOMPARE(f->user.messages(), QStringList{});
        // The question comes before the file dialog, so a refusal means no file is asked for.
        QCOMPARE(f->user.fileRequests.size(), 0);
        QCOMPARE(f->recordLabel(), QString());
        QCOMPARE(f->database->QGeneral.recordCount(), 0);
    }

    void consoleRunsPsql()
    {
        f->window->tools().mnuPsqlClick();
        QCOMPARE(f->user.messages(), QStringList{});
        QCOMPARE(f->user.shown.size(), 1);
        QCOMPARE(f->user.shown[0].text, QStringLiteral("spsql.bat"));
        QVERIFY(
            f->window->widgets().MemoMsg->toPlainText().startsWith(QStringLiteral("#!/bin/sh\npsql -U ")));
        // The user works in the console, so there is no wait cursor, unlike during a backup's
        // terminal run.
        QVERIFY(!f->user.shown[0].waitCursor);
    }

    // The definitions of exactly the clicked table or view, without the dump's psql-only lines.
    void definitionsOfTablesAndViews_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("table") << "Tables"
                               << "items"
                               << "CREATE TABLE public.items ("
                               << "mixedcase";
        // "b integer" is the column of the lower-case table: it would appear if the name had lost
        // its capitals or matched both tables.
        QTest::newRow("capitals") << "Tables"
                                  << "MixedCase"
                                  << "CREATE TABLE public.\"MixedCase\" ("
                                  << "b integer";
        // The view reads from items, but the table's definition must not come along with it.
        QTest::newRow("view") << "Views"
                              << "v_items"
                              << "CREATE VIEW public.v_items AS"
                              << "CREATE TABLE";
    }
    void definitionsOfTablesAndViews()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        // Output left by an earlier run. If the command showed this file without writing it anew,
        // the checks on the text would fail.
        QVERIFY(PutFile(QDir(work.path()).filePath(QStringLiteral("tmp.txt")), "stale"));
        editor()->setText(QStringLiteral("my work"));
        select(group, name);
        if (group == QLatin1String("Tables"))
            f->window->tools().mnuTblFullDDLClick();
        else
            f->window->tools().mnuViewDDLClick();
        QCOMPARE(f->user.messages(), QStringList{});
        const QString text = editor()->text();
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY2(!text.contains(absent), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("restrict")));
        QVERIFY(!text.contains(QLatin1String("PostgreSQL database dump complete")));
        // The object's first comment block opens the text, its last statement ends it: nothing of the
        // preamble and none of -v's times.
        QVERIFY2(text.startsWith(QLatin1String("--\r\n-- TOC entry ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\r\n-- Name: %1; Type: ").arg(name)), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("SET ")));
        QVERIFY(!text.contains(QLatin1String("Started on")) && !text.contains(QLatin1String("Completed on")));
        QVERIFY2(text.endsWith(QLatin1String(";\r\n")), qPrintable(text));
        // A single step back must bring the old text, so the definition has to go in as one
        // change.
        editor()->undo();
        QCOMPARE(editor()->text(), QStringLiteral("my work"));
    }

    // A failed dump shows pg_dump's own text, never an earlier run's output.
    void failedDefinitionShowsTheToolsText()
    {
        QVERIFY(PutFile(QDir(work.path()).filePath(QStringLiteral("tmp.txt")), QByteArray(3000, '\n')));
        select(QStringLiteral("Tables"), QStringLiteral("items"));
        // The tree is not refreshed after this, so the selected node still names the table and the
        // command asks pg_dump for one that no longer exists.
        db->exec(QStringLiteral("DROP TABLE items CASCADE"));
        editor()->setText(QStringLiteral("my work"));
        f->window->tools().mnuTblFullDDLClick();
        const QStringList boxes = f->user.messages();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QLatin1String("pg_dump ended with status 1")) &&
                     boxes[0].contains(QLatin1String("no matching tables were found")),
                 qPrintable(boxes[0]));
        // The editor is emptied on failure too, with the user's text one Undo away.
        QCOMPARE(editor()->text(), QString());
        editor()->undo();
        QCOMPARE(editor()->text(), QStringLiteral("my work"));
    }

    // While a tool runs, the window repaints and the editor takes typing, but what the user clicks is
    // dropped: no command runs then or afterwards.
    void typingDuringAToolLandsClicksAreDropped()
    {
        editor()->setText(QStringLiteral("kept"));
        editor()->setFocus();
        int ticks = 0;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            ++ticks;
            QTest::keyClick(editor(), Qt::Key_X);
            QTest::mouseClick(f->window->widgets().sbtnClearQuery, Qt::LeftButton);
        });
        // Stands in for the console's script, so the tool runs for about 0.4 seconds and needs
        // nobody to end it.
        QVERIFY(PutFile(QDir(work.path()).filePath(QStringLiteral("slow.bat")), "#!/bin/sh\nsleep 0.4"));
        f->user.onTerminal = [&](const QString& folder, const QString&) {
            // The timer runs only while the script does, so every tick falls within the tool's
            // run. It can fire only because events are handled during that time.
            typist.start(20);
            const ScriptRun run = RunScriptHidden(folder, QStringLiteral("slow.bat"));
            typist.stop();
            return run;
        };
        f->window->tools().mnuPsqlClick();
        f->user.onTerminal = nullptr;
        // Gives clicks that were merely held back a chance to arrive. One that did would empty the
        // editor before the comparison.
        QCoreApplication::processEvents();
        // At 20 ms a tick, 0.4 seconds allow about 20; the low bound leaves room for a busy
        // machine. setText() leaves the cursor at the start, so 18 ticks give 18 times x and then
        // "kept".
        QVERIFY(ticks > 3);
        // Every tick typed one x; the Clear query clicks between them did nothing.
        QCOMPARE(editor()->text(), QString(ticks, QLatin1Char('x')) + QStringLiteral("kept"));
    }

    // Without any terminal window program, a script that needs none runs without a window; the
    // console says what it looked for.
    void withoutATerminal()
    {
        QVERIFY(PutFile(QDir(work.path()).filePath(QStringLiteral("quiet.bat")), "#!/bin/sh\nexit 4"));
        const QByteArray path = qgetenv("PATH");
        // The whole process loses its PATH, so it is put back before the first check: a failed
        // check returns at once and would leave the later cases without their tools.
        qputenv("PATH", QByteArray("/nonexistent"));
        QtInteraction real;
        // The two calls differ only in the fourth argument, which says whether the script needs a
        // terminal window. Status 4 can come only from the script having really run.
        const ScriptRun hidden =
            real.runInTerminal(work.path(), QStringLiteral("quiet.bat"), QString(), false, {});
        const ScriptRun console =
            real.runInTerminal(work.path(), QStringLiteral("quiet.bat"), QString(), true, {});
        qputenv("PATH", path);
        QCOMPARE(hidden.exitStatus, std::optional<int>(4));
        QVERIFY(!console.started);
        QVERIFY2(console.error.startsWith(QLatin1String("No terminal window program was found")),
                 qPrintable(console.error));
    }

    // One backup through a real terminal window: xterm on a private X server.
    void backupThroughARealTerminal()
    {
        const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        if (xterm.isEmpty())
            QFAIL("xterm is needed (scripts/install-deps.sh installs it)");
        PrivateDisplay screen;
        QVERIFY2(!screen.display.isEmpty(), qPrintable(screen.error));
        QTemporaryDir programs;
        // This folder holds nothing but the link to xterm and is put first in PATH. The rest of
        // PATH follows it, since the script inside the terminal still has to find pg_dump.
        QVERIFY(QFile::link(xterm, programs.filePath(QStringLiteral("xterm"))));
        f->user.onTerminal = [&](const QString& folder, const QString& script) {
            QProcessEnvironment environment;
            screen.addTo(environment);
            environment.insert(QStringLiteral("PATH"),
                               programs.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
            return RunScriptInTerminal(folder, script, script, environment);
        };
        // The blank in the file name must survive the way through the terminal's command line and
        // the script.
        const QString path = backup(false, QStringLiteral("through xterm.sql"));
        f->user.onTerminal = nullptr;
        QCOMPARE(f->user.messages(), QStringList{"Dump ok."});
        QVERIFY(FileBytes(path).contains("CREATE TABLE public.items"));
    }
};

TOVALIN_WINDOW_TEST_MAIN(ToolsTest)
#include "tst_tools.moc"
