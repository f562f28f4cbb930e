// The about window and the online documentation: what they show and which links they hand over.
#include "WindowFixture.h"

#include "about/Links.h"
#include "about/ui/UAbout.h"

#include <QEnterEvent>
#include <QPushButton>

// Drives the about window and the Help menu through a scripted user that records the addresses
// handed over and the boxes shown. Each test builds its own WindowFixture, so those records start
// empty and can be compared as whole lists. Input reaches the widgets as mouse, key or hover
// events, or goes through a menu item or its handler; the checks then read the records, the labels
// and the application cursor.
class AboutTest final : public QObject {
    Q_OBJECT

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

private Q_SLOTS:
    void windowAndLinks()
    {
        WindowFixture f;
        TFrmAbout about(f.user, f.window.get());
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.size(), QSize(374, 279));
        QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("BtnClose"))->text(), QStringLiteral("Close"));
        QCOMPARE(about.Image1()->toolTip(), QStringLiteral("Tovalin software"));
        QCOMPARE(about.Label11()->toolTip(), QStringLiteral("Send mail"));
        QCOMPARE(about.Label14()->toolTip(), QStringLiteral("Go to project home"));
        QCOMPARE(about.Label10()->toolTip(), QStringLiteral("Go home"));
        QVERIFY(about.Label10()->font().underline() && about.Label11()->font().underline());

        about.show();
        // The click order is the order of the expected list: Image1 and Label10 both lead to the
        // maker's site, which is why it stands there twice before the mail address.
        for (QWidget* w : {static_cast<QWidget*>(about.Image1()), static_cast<QWidget*>(about.Label10()),
                           static_cast<QWidget*>(about.Label11()), static_cast<QWidget*>(about.Label14()),
                           static_cast<QWidget*>(about.lblCT()), static_cast<QWidget*>(about.Image2())})
            click(w);
        QCOMPARE(f.user.openedUrls,
                 (QStringList{Links::kMakerSite, Links::kMakerSite, Links::kMakerMail, Links::kProjectHome,
                              Links::kEnvironmentDistribution, Links::kEnvironmentHome}));
        QVERIFY(f.user.openedUrls[2].startsWith(QStringLiteral("mailto:")));
        QVERIFY(f.user.shown.isEmpty()); // an opened link shows no box
        QVERIFY(!QApplication::overrideCursor());
    }

    // With no browser or mail program the system declines the address; a plain box says so.
    void aDeclinedLinkSaysSo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("box");
        QTest::newRow("online doc from the Help menu")
            << "menu" << "No web browser could open https://www.postgresql.org/docs/.";
        QTest::newRow("mail link with Enter") << "mail" << "No mail program could open info@tovalin.example.org.";
        QTest::newRow("maker's site clicked") << "site" << "No web browser could open https://tovalin.example.org/.";
    }
    void aDeclinedLinkSaysSo()
    {
        QFETCH(QString, how);
        QFETCH(QString, box);
        WindowFixture f;
        f.user.acceptUrls = false;
        TFrmAbout about(f.user, f.window.get());
        // The menu row goes through the main window and leaves the about window hidden; the other
        // two rows show it before sending input to its labels.
        if (how == QLatin1String("menu")) {
            triggerMenuItem(*f.window, QStringLiteral("mnuOnlineDoc"));
        } else {
            about.show();
            if (how == QLatin1String("mail"))
                QTest::keyClick(about.Label11(), Qt::Key_Return);
            else
                click(about.Label10());
        }
        // The list must hold this one box and no more. For the mail row it names the bare address,
        // although the link handed over starts with mailto:.
        QCOMPARE(f.user.messages(), QStringList{box});
        // This is the cursor state recorded with the box itself; the next check covers the time
        // after it.
        QVERIFY(!f.user.shown.first().waitCursor);
        QVERIFY(!QApplication::overrideCursor());
    }

    void linkLabelsTurnRedUnderTheMouse()
    {
        WindowFixture f;
        TFrmAbout about(f.user);
        about.show();
        for (QLabel* label : {about.Label10(), about.Label11(), about.Label14(), about.lblCT()}) {
            QEvent enter(QEvent::Enter);
            // sendEvent delivers at once, so the style sheet can be read on the next line without
            // running the event loop or moving the real pointer.
            QCoreApplication::sendEvent(label, &enter);
            QVERIFY(label->styleSheet().contains(QStringLiteral("red")));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(label, &leave);
            QVERIFY(label->styleSheet().contains(QStringLiteral("navy")));
        }
    }

    void helpMenu()
    {
        WindowFixture f;
        f.window->help().mnuOnlineDocClick();
        QCOMPARE(f.user.openedUrls, QStringList{Links::kPostgresDocs});
        QVERIFY(f.user.shown.isEmpty());
        int shownWindows = 0;
        // Has to be set before the About clicks, since it answers the dialog in place of a person.
        // It counts by reference, so two clicks must give 2.
        f.user.onModal = [&](QDialog& dialog) {
            ++shownWindows;
            return qobject_cast<TFrmAbout*>(&dialog) ? 1 : 0;
        };
        f.window->help().mnuAboutClick();
        f.window->help().mnuAboutClick();
        QCOMPARE(shownWindows, 2);
    }
};

TOVALIN_WINDOW_TEST_MAIN(AboutTest)
#include "tst_about.moc"
