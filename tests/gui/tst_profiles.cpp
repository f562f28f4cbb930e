// Saved connections in the connection dialog: the "Existent" list, choosing a profile, saving one,
// the folder question and the locator file, and the boxes a broken file gives. No database needed.
#include "WindowFixture.h"

#include "connection/ProfileFile.h"
#include "connection/ui/UConnection.h"

#include "support/Files.h"
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <QTemporaryDir>

namespace {

QByteArray Content(const QString& path)
{
    return FileBytes(path);
}

// QVERIFY returns only from this helper: a failed write marks the running test as failed, but the
// caller carries on with its next line.
void Put(const QString& path, const QByteArray& content)
{
    QVERIFY(PutFile(path, content));
}

// Keeps the order of the box, so comparing the result checks the order of the entries as well as
// their names.
QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items.append(box.itemText(i));
    return items;
}

// The password is the same fixed word for every caller. Tests look for it afterwards: it must not
// turn up in a saved file, and it must survive a choice that fails.
void Fill(TFrmConnection& d, const QString& user, const QString& database, const QString& host)
{
    d.EditUser()->setText(user);
    d.EditPassword()->setText(QStringLiteral("secret"));
    d.EditDatabase()->setText(database);
    d.EditHost()->setText(host);
}

// What the user does in the combo box: picks (or types and confirms) an entry.
void Choose(TFrmConnection& d, const QString& text)
{
    // findText matches exactly, including case, by default. "sales -H DBHOST" therefore gives -1
    // for a box listing "SALES -h dbhost" and takes the typed-text branch, which leaves the
    // case-blind lookup to the dialog.
    const int index = d.cmbConnection()->findText(text);
    if (index >= 0)
        d.cmbConnection()->setCurrentIndex(index);
    else
        d.cmbConnection()->setEditText(text);
    // Qt emits activated only for the user's own actions, not for setCurrentIndex or setEditText,
    // so the helper has to emit it. For typed text that is not in the list the index is -1.
    emit d.cmbConnection()->activated(index);
}

#ifdef Q_OS_WIN
// The line break expected in files that a save creates. Text the tests put down themselves uses a
// plain "\n" on every platform, so the two must not be mixed up in byte comparisons.
const QByteArray kBreak = "\r\n";
#else
const QByteArray kBreak = "\n";
#endif

} // namespace

// Each test runs in an empty working folder. It prepares the locator and the profile file if it
// needs them, then builds a WindowFixture, acts on the dialog and compares the boxes recorded in
// f.user and the bytes on disk. The order matters: the main window looks for the locator as it
// starts, so a file put down later is not known to it.
class ProfilesTest final : public QObject {
    Q_OBJECT
    QString previousFolder;
    // A pointer, because every test needs a new folder: QTemporaryDir makes its folder when
    // constructed and removes it with its content when destroyed.
    std::unique_ptr<QTemporaryDir> work;

    // Only builds the path; nothing is created on disk.
    QString at(const QString& name) const { return work->filePath(name); }
    QString locator() const { return at(QStringLiteral("cfg_file.cfg")); }
    // A profile file that the main window finds through the locator as it starts.
    QString knownProfileFile(const QByteArray& content)
    {
        // Call this before constructing the WindowFixture, or the window starts without a known
        // file. The locator gets the path as UTF-8 on a line of its own.
        const QString path = at(QStringLiteral("profiles/sarnuk.cfg"));
        QDir().mkpath(at(QStringLiteral("profiles")));
        Put(path, content);
        Put(locator(), path.toUtf8() + "\n");
        return path;
    }
    // Runs "New connection" with `act` on the shown dialog; the dialog closes with the close box.
    static void OpenDialog(WindowFixture& f, std::function<void(TFrmConnection&)> act)
    {
        // The handler holds its own copy of `act`, since it stays in the fixture after this
        // function returns. The cast is unchecked, so `act` must not lead to a modal dialog of
        // another type. What `act` captures by reference has been filled in by the time OpenDialog
        // returns.
        f.user.onModal = [act](QDialog& dialog) {
            auto& d = static_cast<TFrmConnection&>(dialog);
            d.show();
            act(d);
            d.hide();
            return int(QDialog::Rejected);
        };
        f.window->connection().mnuNewConnectionClick();
    }
    // Something other than the fields under test has the focus, so that a move of it shows.
    static void FocusElsewhere(TFrmConnection& d)
    {
        d.EditHost()->setFocus();
        // focusWidget() names the child that holds the focus within its window even if that window
        // is not the active one, so the check does not depend on a window manager.
        QCOMPARE(d.focusWidget(), d.EditHost());
    }

private Q_SLOTS:
    // cfg_file.cfg lives in the working folder, so every test gets a folder of its own.
    void init()
    {
        // Remembered before the change, because cleanup() has to go back there.
        previousFolder = QDir::currentPath();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(work->path()));
    }
    void cleanup()
    {
        // Leave the folder before removing it: Windows refuses to delete the current folder of a
        // running process, and elsewhere the process would be left in a folder that no longer
        // exists.
        QDir::setCurrent(previousFolder);
        work.reset();
    }

    // Starts without a locator, so the save has to ask. It must then leave two files behind: the
    // profile file in the chosen folder and the locator that names it.
    void firstSaveAsksForTheFolderAndRecordsIt()
    {
        WindowFixture f;
        QDir().mkpath(at(QStringLiteral("chosen")));
        f.user.folderAnswers = {at(QStringLiteral("chosen"))};
        const QString file = at(QStringLiteral("chosen/sarnuk.cfg"));
        // Starts at -1, a count no box can have, so the 0 expected below can only come from the
        // dialog.
        int listed = -1;
        OpenDialog(f, [&](TFrmConnection& d) {
            Fill(d, QStringLiteral("joe"), QStringLiteral("sales"), QStringLiteral("dbhost"));
            d.BtnSave()->click();
            listed = d.cmbConnection()->count();
        });
        // Both the folder question and the closing box are recorded in `shown`, in the order they
        // came up; messages() leaves the folder question out, hence one entry there against two
        // here.
        QCOMPARE(f.user.shown.size(), 2);
        QCOMPARE(f.user.shown[0].kind, QStringLiteral("folder"));
        QCOMPARE(f.user.shown[0].text, QStringLiteral("Where to save configuration"));
        QCOMPARE(f.user.messages(), QStringList{"Success, now try to connect..."});
        QCOMPARE(Content(locator()), file.toUtf8() + kBreak);
        const QByteArray saved = Content(file);
        // The section name is the database in capitals, " -h " and the host, while my_db keeps the
        // spelling typed: "sales" on "dbhost" gives [SALES -h dbhost] with my_db=sales.
        QCOMPARE(saved, "[SALES -h dbhost]" + kBreak + "my_user=joe" + kBreak + "my_db=sales" + kBreak +
                            "my_host=dbhost" + kBreak);
        QVERIFY(!saved.contains("secret"));
        QCOMPARE(listed, 0); // not refreshed while the dialog is open

        // The main window picks the recorded file up on the next "New connection".
        QStringList next;
        OpenDialog(f, [&](TFrmConnection& d) { next = Items(*d.cmbConnection()); });
        QCOMPARE(next, QStringList{"SALES -h dbhost"});
    }

    // The dialog does not adopt the file it has just made: without one known at its opening, each
    // save asks again. The second answer replaces the first in the locator, and each folder ends
    // up with a file holding just the profile saved there.
    void savingTwiceWithoutAKnownFileAsksBothTimes()
    {
        WindowFixture f;
        for (const char* folder : {"one", "two"})
            QDir().mkpath(at(QString::fromLatin1(folder)));
        // The answers are used up in order, one for each folder question.
        f.user.folderAnswers = {at(QStringLiteral("one")), at(QStringLiteral("two"))};
        OpenDialog(f, [](TFrmConnection& d) {
            Fill(d, QStringLiteral("joe"), QStringLiteral("sales"), QStringLiteral("dbhost"));
            d.BtnSave()->click();
            d.EditDatabase()->setText(QStringLiteral("stock"));
            d.BtnSave()->click();
        });
        QStringList folders;
        for (const auto& shown : f.user.shown)
            if (shown.kind == QLatin1String("folder"))
                folders.append(shown.text);
        QCOMPARE(folders, QStringList(2, QStringLiteral("Where to save configuration")));
        QCOMPARE(f.user.messages(), QStringList(2, QStringLiteral("Success, now try to connect...")));
        QCOMPARE(Content(locator()), at(QStringLiteral("two/sarnuk.cfg")).toUtf8() + kBreak);
        QCOMPARE(ProfileDocument(Content(at(QStringLiteral("one/sarnuk.cfg")))).sectionNames(),
                 QStringList{"SALES -h dbhost"});
        QCOMPARE(ProfileDocument(Content(at(QStringLiteral("two/sarnuk.cfg")))).sectionNames(),
                 QStringList{"STOCK -h dbhost"});
    }

    // A known file is written without a question: Sales updates the section of sales, another host
    // makes a profile of its own.
    void savesToTheKnownFile()
    {
        const QString file =
            knownProfileFile("; my connections\n[OLD -h x]\nmy_user=u\nmy_db=old\nmy_host=x\n");
        WindowFixture f;
        OpenDialog(f, [](TFrmConnection& d) {
            // Both spellings lead to the section "SALES -h dbhost", so the second pass overwrites
            // my_db=sales with my_db=Sales instead of adding a section. With the save for
            // otherhost below, three saves add two sections.
            for (const char* database : {"sales", "Sales"}) {
                Fill(d, QStringLiteral("joe"), QString::fromLatin1(database), QStringLiteral("dbhost"));
                d.BtnSave()->click();
            }
            Fill(d, QStringLiteral("ann"), QStringLiteral("sales"), QStringLiteral("otherhost"));
            d.BtnSave()->click();
        });
        QCOMPARE(f.user.shown.size(), 3); // no folder dialog
        QCOMPARE(f.user.messages(), QStringList(3, QStringLiteral("Success, now try to connect...")));
        const QByteArray saved = Content(file);
        // The text that was there stays byte for byte, the comment line included, and a blank line
        // parts it from the first new section.
        QVERIFY(saved.startsWith("; my connections\n[OLD -h x]\nmy_user=u\nmy_db=old\nmy_host=x\n\n"));
        const ProfileDocument document(saved);
        QCOMPARE(document.sectionNames(), (QStringList{"OLD -h x", "SALES -h dbhost", "SALES -h otherhost"}));
        QCOMPARE(document.value(QStringLiteral("SALES -h dbhost"), QStringLiteral("my_db")),
                 QStringLiteral("Sales"));
        QCOMPARE(document.value(QStringLiteral("SALES -h otherhost"), QStringLiteral("my_user")),
                 QStringLiteral("ann"));

        QStringList listed;
        OpenDialog(f, [&](TFrmConnection& d) { listed = Items(*d.cmbConnection()); });
        QCOMPARE(listed, (QStringList{"OLD -h x", "SALES -h dbhost", "SALES -h otherhost"}));
    }

    void choosingAProfileFillsAllButThePassword_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("fields"); // user, database, host
        QTest::newRow("listed entry") << "SALES -h otherhost" << QStringList{"ann", "Sales", "otherhost"};
        // Differs from the listed name in the case of every letter, so Choose() passes it on as
        // typed text and the dialog has to find the section itself.
        QTest::newRow("typed in another case") << "sales -H DBHOST" << QStringList{"joe", "sales", "dbhost"};
        // [PART -h p] has no my_user. The user name already in the field must go, or the profile
        // would be used with somebody else's name.
        QTest::newRow("missing key empties its field") << "PART -h p" << QStringList{"", "part", "p"};
        QTest::newRow("unknown name empties the fields") << "nothing" << QStringList{"", "", ""};
    }
    void choosingAProfileFillsAllButThePassword()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, fields);
        // Two sections share the database name apart from its case and differ in host and user, so
        // a lookup that looked at the database alone would fill in the wrong fields.
        knownProfileFile("[SALES -h dbhost]\nmy_user=joe\nmy_db=sales\nmy_host=dbhost\n\n"
                         "[SALES -h otherhost]\nmy_user=ann\nmy_db=Sales\nmy_host=otherhost\n\n"
                         "[PART -h p]\nmy_db=part\nmy_host=p\n");
        WindowFixture f;
        QStringList filled;
        bool passwordFocused = false;
        // A marker that no field contains: the empty password expected below proves that the
        // dialog was read and the field emptied.
        QString password = QStringLiteral("<unread>");
        OpenDialog(f, [&](TFrmConnection& d) {
            // Every field starts with text, so an empty one afterwards was cleared by the choice
            // and was not merely left alone.
            Fill(d, QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("h"));
            FocusElsewhere(d);
            Choose(d, chosen);
            filled = QStringList{d.EditUser()->text(), d.EditDatabase()->text(), d.EditHost()->text()};
            password = d.EditPassword()->text();
            passwordFocused = d.focusWidget() == d.EditPassword();
        });
        QCOMPARE(filled, fields);
        QCOMPARE(password, QString());
        QVERIFY(passwordFocused);
        QVERIFY(f.user.shown.isEmpty());
    }

    // With no profile file there is nothing to look up: the user becomes "postgres" and the
    // password is emptied, but database and host keep "d" and "h". This differs from an unknown
    // name in a known file, which empties all the fields.
    void choosingWithoutAFileSuggestsPostgres()
    {
        WindowFixture f;
        QStringList fields;
        OpenDialog(f, [&](TFrmConnection& d) {
            QCOMPARE(d.cmbConnection()->count(), 0);
            Fill(d, QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("h"));
            Choose(d, QStringLiteral("SALES -h dbhost"));
            fields = QStringList{d.EditUser()->text(), d.EditPassword()->text(), d.EditDatabase()->text(),
                                 d.EditHost()->text()};
        });
        QCOMPARE(fields, (QStringList{"postgres", "", "d", "h"}));
        QVERIFY(f.user.shown.isEmpty());
    }

    // Only the first line of cfg_file.cfg names the file: the list comes from it and saves go to it.
    void secondLocatorLineIsIgnored()
    {
        const QString file = knownProfileFile("[A -h b]\nmy_user=a\n");
        const QString other = at(QStringLiteral("other.cfg"));
        Put(other, "[OTHER -h x]\nmy_user=o\n");
        // Replaces the one-line locator that knownProfileFile() wrote, and has to come before the
        // window is built and reads it.
        Put(locator(), file.toUtf8() + "\n" + other.toUtf8() + "\n");
        WindowFixture f;
        QStringList listed;
        OpenDialog(f, [&](TFrmConnection& d) {
            listed = Items(*d.cmbConnection());
            Fill(d, QStringLiteral("joe"), QStringLiteral("sales"), QStringLiteral("dbhost"));
            d.BtnSave()->click();
        });
        QCOMPARE(listed, QStringList{"A -h b"});
        QCOMPARE(f.user.messages(), QStringList{"Success, now try to connect..."});
        QCOMPARE(ProfileDocument(Content(file)).sectionNames(), (QStringList{"A -h b", "SALES -h dbhost"}));
        // The file on the second line keeps its exact bytes, so the save did not touch it.
        QCOMPARE(Content(other), QByteArray("[OTHER -h x]\nmy_user=o\n"));
    }

    // Dismissing the folder dialog is the user's decision: nothing is written and no box follows.
    void cancelledFolderDialogSavesNothing()
    {
        // No folder answer is queued, which stands for a dismissed folder dialog.
        WindowFixture f;
        bool focusKept = false;
        OpenDialog(f, [&](TFrmConnection& d) {
            Fill(d, QStringLiteral("joe"), QStringLiteral("sales"), QStringLiteral("dbhost"));
            FocusElsewhere(d);
            d.BtnSave()->click();
            focusKept = d.focusWidget() == d.EditHost();
        });
        QCOMPARE(f.user.shown.size(), 1);
        QCOMPARE(f.user.shown[0].kind, QStringLiteral("folder"));
        QVERIFY(!QFile::exists(locator()));
        QCOMPARE(QDir(work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // A failed save moves the focus to the user name; a cancelled one must leave it on the
        // host, where FocusElsewhere() put it.
        QVERIFY(focusKept);
    }

    void unwritableFileGivesItsTextAndFocusesTheUser_data()
    {
        QTest::addColumn<bool>("known"); // profile file known as the dialog opens
        QTest::newRow("folder dialog answer under a file") << false;
        QTest::newRow("locator names a folder under a file") << true;
    }
    void unwritableFileGivesItsTextAndFocusesTheUser()
    {
        QFETCH(bool, known);
        Put(at(QStringLiteral("blocker")), "not a folder");
        // "blocker" is a plain file, so no folder can exist or be made beneath it. Unlike missing
        // permissions, this stops root as well.
        const QString blocked = at(QStringLiteral("blocker/sub"));
        WindowFixture f;
        f.user.folderAnswers = {blocked};
        // Built directly and not through the main window, so that the test can change the locator
        // between SetConfigFile() and the save.
        TFrmConnection d(*f.database, f.user);
        if (known) {
            // The locator was rewritten after the main window read it, by another save.
            const QString file = knownProfileFile("[A -h b]\n");
            d.SetConfigFile(file);
            // The dialog was given one path and the locator now holds another. The message checked
            // below names the blocked path, so the save goes by the locator and not by the path
            // set on the dialog.
            Put(locator(), blocked.toUtf8() + "/sarnuk.cfg\n");
        }
        d.show();
        Fill(d, QStringLiteral("joe"), QStringLiteral("sales"), QStringLiteral("dbhost"));
        FocusElsewhere(d);
        d.BtnSave()->click();
        const QWidget* focused = d.focusWidget();
        const QStringList messages = f.user.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QDir::toNativeSeparators(blocked)), qPrintable(messages[0]));
        QCOMPARE(focused, d.EditUser());
        QCOMPARE(Content(at(QStringLiteral("blocker"))), QByteArray("not a folder"));
        // The locator was rewritten before the write failed.
        QCOMPARE(Content(locator()), blocked.toUtf8() + "/sarnuk.cfg" + (known ? QByteArray("\n") : kBreak));
    }

    void unreadableFileGivesItsTextAndKeepsTheFields()
    {
#ifdef Q_OS_LINUX
        WindowFixture f;
        TFrmConnection d(*f.database, f.user);
        // Opens like a file but every read fails, even for root, whom permissions do not stop.
        d.SetConfigFile(QStringLiteral("/proc/self/mem"));
        d.show();
        QCOMPARE(d.cmbConnection()->count(), 0);
        Fill(d, QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("h"));
        FocusElsewhere(d);
        Choose(d, QStringLiteral("SALES -h dbhost"));
        // Counts from the start of the test, so setting the file and showing the dialog gave no
        // box of their own; the one box comes from the choice.
        QCOMPARE(f.user.messages().size(), 1);
        QVERIFY(f.user.messages()[0].contains(QStringLiteral("/proc/self/mem")));
        // A successful choice puts the focus on the password and empties it. A failed read does
        // neither: the focus goes to the user name and "secret" stays.
        QCOMPARE(d.focusWidget(), d.EditUser());
        QCOMPARE((QStringList{d.EditUser()->text(), d.EditPassword()->text(), d.EditDatabase()->text(),
                              d.EditHost()->text()}),
                 (QStringList{"u", "secret", "d", "h"}));

        // Saving into a file that cannot be read would lose the profiles in it.
        Put(locator(), "/proc/self/mem\n");
        // Drops the box from the failed choice, so the count below is for the save alone.
        f.user.clear();
        d.BtnSave()->click();
        QCOMPARE(f.user.messages().size(), 1);
        QVERIFY(f.user.messages()[0].contains(QStringLiteral("/proc/self/mem")));
#else
        QFAIL("needs a file that cannot be read, such as Linux's /proc/self/mem");
#endif
    }
};

// The include after this line is needed because a class with Q_OBJECT is declared in a .cpp file,
// so its generated code has to be compiled in here.
TOVALIN_WINDOW_TEST_MAIN(ProfilesTest)
#include "tst_profiles.moc"
