// The standing table of where the password may be: only in the client library's password file, readable
// by its owner alone. A whole session runs once, on a cluster of the test's own that logs every statement
// and connection: a refused attempt, a saved profile, a connection, statements (one failing), a refresh,
// the clipboard. Then each place the user or another program could read is searched for the password as
// typed and as the password file escapes it.
#include "WindowFixture.h"

#include "connection/ui/UConnection.h"
#include "support/Files.h"
#include "support/PrivateCluster.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Characters the password file escapes, and some a shell or SQL would act on.
const QString kPassword = QStringLiteral("Pa:ss\\w'rd $(id)`x`;%é");
// The role name goes unquoted into CREATE ROLE, so it must stay lower case and a plain identifier.
// The checks below spell it out in their expected texts, so a change here has to be made there
// too.
const QString kUser = QStringLiteral("secret_user");

// Kept outside the class because a Qt message handler is a plain function and has no object to
// write to.
QStringList g_programMessages;

void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_programMessages.append(message);
}

} // namespace

// Qt Test calls initTestCase once, which plays the whole session and collects what was shown. The
// later slots only read what it left behind, so the window and the cluster stay alive until
// cleanupTestCase.
class PasswordSecrecyTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateCluster> cluster;
    // Built on *cluster, so it must be gone before the cluster is. The declaration order gives the
    // same order if the members are destroyed without cleanupTestCase.
    std::unique_ptr<ClusterScope> scope;
    std::unique_ptr<WindowFixture> f;
    QString previousFolder;
    QTemporaryDir work, home;
    QString passFile, profileFolder;
    QStringList shownTexts; // every box, dialog title and file question shown during the session
    QStringList windowTitles;

    // Opens the connection dialog through the menu while a handler plays the user inside it.
    // Afterwards what was shown is moved into shownTexts, so that each call adds only its own
    // boxes.
    void connectThroughTheDialog(const QString& password, bool saveFirst)
    {
        // Captured by value: the handler is stored in the fixture, and `password` is a reference
        // that may not outlive this call.
        f->user.onModal = [=, this](QDialog& dialog) {
            auto& d = static_cast<TFrmConnection&>(dialog);
            windowTitles.append(d.windowTitle());
            d.EditUser()->setText(kUser);
            d.EditPassword()->setText(password);
            d.EditDatabase()->setText(QStringLiteral("secretdb"));
            d.EditHost()->setText(cluster->host());
            if (saveFirst)
                d.BtnSave()->click();
            d.BtnConnect()->click();
            // The result stays 0 (QDialog::Rejected) until the dialog is accepted, so 0 after the
            // click on Connect means that it is still open and has to be closed by hand.
            if (d.result() == 0)
                d.sbtnExit()->click(); // refused: give up
            return d.result();
        };
        f->window->connection().mnuNewConnectionClick();
        for (const ScriptedInteraction::Shown& shown : f->user.shown)
            shownTexts.append(shown.kind + QLatin1Char(' ') + shown.text);
        f->user.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server log row relies on these options: they put the text of each statement and the
        // "connection authorized" line into the log.
        cluster = std::make_unique<PrivateCluster>(
            QStringLiteral("-c log_statement=all -c log_connections=on -c log_disconnections=on"));
        scope = std::make_unique<ClusterScope>(*cluster);
        {
            // SET changes this session only, so the logging of the program's own sessions stays
            // complete.
            PgConnection admin;
            admin.setHostName(cluster->host());
            admin.setUserName(cluster->user());
            admin.setPassword(cluster->password());
            admin.setDatabaseName(QStringLiteral("postgres"));
            admin.open();
            // The test's own statement that sets the password is the one statement kept out of the log.
            admin.executeRaw(QStringLiteral("SET log_statement = 'none'"));
            // A quote inside an SQL literal is doubled: it's becomes it''s. Both values go into
            // one arg() call, which fills the markers in a single pass, so a percent sign in the
            // password is never taken for a marker.
            admin.executeRaw(
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                    .arg(kUser, QString(kPassword).replace(QLatin1Char('\''), QStringLiteral("''"))));
            // Sent by itself, since CREATE DATABASE cannot run inside a transaction block. As
            // owner, the user may create the table t.
            admin.executeRaw(QStringLiteral("CREATE DATABASE secretdb OWNER %1").arg(kUser));
        }

        passFile = home.filePath(QStringLiteral("pgpass"));
        // Set before the window exists, so that the client library finds it at the first
        // connection and the tools started later inherit it.
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path())); // the locator file and any file a tool writes go here
        profileFolder = work.filePath(QStringLiteral("profiles"));
        // Installed before the window is made, so that messages from its construction are recorded
        // as well.
        qInstallMessageHandler(RecordMessage);

        f = std::make_unique<WindowFixture>();
        windowTitles.append(f->window->windowTitle());
        f->user.folderAnswers.push_back(profileFolder);
        // The wrong password contains the right one whole, so a place that repeats the refused
        // attempt fails the same search.
        connectThroughTheDialog(QStringLiteral("wrong ") + kPassword, true);
        connectThroughTheDialog(kPassword, false);
        QVERIFY(f->database->DBConnection.connected());
        f->run(QStringLiteral("create table t(a int)"));
        f->window->workbench().sbtnApplyClick(); // the tools see it from their own sessions
        f->run(QStringLiteral("select * from nowhere"));
        f->run(QStringLiteral("select 1 as one"));
        f->window->schemaBrowser().sBtnRefreshClick();
        f->window->queryFiles().mnuCopySQLClick();
        // The tools, which log in through the password file: a definition, a backup, the console.
        QTreeWidgetItem* tables = nullptr;
        for (int i = 0; i < f->window->widgets().treeInfo->topLevelItemCount(); ++i)
            if (f->window->widgets().treeInfo->topLevelItem(i)->text(0) == QLatin1String("Tables"))
                tables = f->window->widgets().treeInfo->topLevelItem(i);
        // A missing "Tables" item leaves the pointer null. The one child expected is t, the table
        // created above.
        QVERIFY(tables && tables->childCount() == 1);
        f->window->widgets().treeInfo->setCurrentItem(tables->child(0));
        f->window->tools().mnuTblFullDDLClick();
        QVERIFY(f->window->widgets().MemoSQL->text().contains(QLatin1String("CREATE TABLE public.t")));
        f->user.fileAnswers.push_back(work.filePath(QStringLiteral("backup.sql")));
        f->window->tools().mnuDumpClick();
        QVERIFY(FileBytes(work.filePath(QStringLiteral("backup.sql"))).contains("CREATE TABLE public.t"));
        f->window->tools().mnuPsqlClick();
        // Boxes shown since the last clear(), by the statements and the tools, are not in
        // shownTexts yet.
        for (const ScriptedInteraction::Shown& shown : f->user.shown)
            shownTexts.append(shown.kind + QLatin1Char(' ') + shown.text);
        for (QWidget* widget : QApplication::topLevelWidgets())
            windowTitles.append(widget->windowTitle());
    }
    void cleanupTestCase()
    {
        // The window goes first, while its server still runs. The working folder is left before
        // its temporary directory is removed along with this object.
        f.reset();
        qInstallMessageHandler(nullptr);
        QDir::setCurrent(previousFolder);
        scope.reset();
        cluster.reset();
    }

    // The one place it belongs: the password file, escaped as the client library reads it, for the
    // owner's eyes only.
    void passwordFileHoldsItForTheOwnerOnly()
    {
        // Backslashes are escaped before colons. The other way round, a:b would become a\:b and
        // then a\\:b, its new backslash doubled.
        const QString escaped = QString(kPassword)
                                    .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                    .replace(QLatin1Char(':'), QStringLiteral("\\:"));
        // The whole file is compared, so a second line, such as one left by the refused attempt,
        // fails too. The fields are host, port, database, user and password, with * for any port.
        QCOMPARE(FileBytes(passFile),
                 QStringLiteral("%1:*:secretdb:%2:%3\n").arg(cluster->host(), kUser, escaped).toUtf8());
        // Qt also reports the rights of the current user, which depend on who runs the test, so
        // those bits are masked out. What remains must be owner read and write alone; a single
        // group or other bit fails.
        QCOMPARE(QFile(passFile).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // The row's name is also the value that selects the branch below. A new place needs both:
    // without a branch the text stays empty and the search passes without having looked at
    // anything.
    void passwordAppearsNowhereElse_data()
    {
        QTest::addColumn<QString>("place");
        for (const char* place :
             {"profile file", "locator file", "the tools' scripts and their command lines",
              "every other file the session wrote", "boxes and dialogs", "window titles", "status bar",
              "messages pane", "editor, code pane and record label", "clipboard", "environment",
              "the program's log output", "server log"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    // Gathers the text of one place, then searches it for the password. Where a known text must be
    // present, it is checked first, since an empty or wrong source would also hold no password.
    void passwordAppearsNowhereElse()
    {
        QFETCH(QString, place);
        const MainWidgets& w = f->window->widgets();
        QByteArray text;
        if (place == QLatin1String("profile file")) {
            text = FileBytes(profileFolder + QStringLiteral("/sarnuk.cfg"));
            QVERIFY(text.contains("my_user=secret_user")); // it was written
        } else if (place == QLatin1String("locator file")) {
            text = FileBytes(work.filePath(QStringLiteral("cfg_file.cfg")));
            QVERIFY(!text.isEmpty());
        } else if (place == QLatin1String("the tools' scripts and their command lines")) {
            for (const char* script : {"spsql.bat", "sdump.bat", "tmp.bat"}) {
                const QByteArray bytes = FileBytes(work.filePath(QLatin1String(script)));
                QVERIFY2(bytes.contains("-U 'secret_user'"), script); // it was written, with the login
                text += bytes;
            }
        } else if (place == QLatin1String("every other file the session wrote")) {
            for (const QString& root : {work.path(), home.path()}) {
                QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System,
                                   QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    // Both paths are built from home.path(), so a plain comparison is enough to
                    // leave out the password file.
                    const QString path = files.next();
                    if (path != passFile)
                        text += FileBytes(path);
                }
            }
        } else if (place == QLatin1String("boxes and dialogs")) {
            text = shownTexts.join(QLatin1Char('\n')).toUtf8();
            QVERIFY(text.contains("password authentication failed for user \"secret_user\""));
        } else if (place == QLatin1String("window titles")) {
            text = windowTitles.join(QLatin1Char('\n')).toUtf8();
        } else if (place == QLatin1String("status bar")) {
            for (QLabel* panel : w.StatusBar1)
                text += panel->text().toUtf8() + '\n';
            QVERIFY(text.contains("Current database: secretdb@"));
        } else if (place == QLatin1String("messages pane")) {
            text = w.MemoMsg->toPlainText().toUtf8();
        } else if (place == QLatin1String("editor, code pane and record label")) {
            text = (w.MemoSQL->text() + w.MemoPas->text() + w.lblRecords->text()).toUtf8();
        } else if (place == QLatin1String("clipboard")) {
            text = f->user.clipboard.toUtf8();
        } else if (place == QLatin1String("environment")) {
            // The window runs inside the test's process, so this is the program's own environment
            // too.
            for (const QString& variable : QProcessEnvironment::systemEnvironment().toStringList())
                text += variable.toUtf8() + '\n';
        } else if (place == QLatin1String("the program's log output")) {
            text = g_programMessages.join(QLatin1Char('\n')).toUtf8();
        } else if (place == QLatin1String("server log")) {
            text = cluster->log();
            QVERIFY(text.contains("connection authorized: user=secret_user database=secretdb"));
            QVERIFY(text.contains("select * from nowhere"));
        }
        const QString escaped = QString(kPassword)
                                    .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                    .replace(QLatin1Char(':'), QStringLiteral("\\:"));
        // The third form, with the quote doubled, is how the password would look inside an SQL
        // literal. The search is on UTF-8 bytes, as the places were gathered, so the accented
        // letter matches as well.
        for (const QString& form :
             {kPassword, escaped, QString(kPassword).replace(QLatin1Char('\''), QStringLiteral("''"))})
            QVERIFY2(!text.contains(form.toUtf8()), qPrintable(place));
    }
};

TOVALIN_WINDOW_TEST_MAIN(PasswordSecrecyTest)
#include "tst_password_secrecy.moc"
