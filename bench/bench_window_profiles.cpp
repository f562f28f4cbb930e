// "New connection" with many saved profiles: the time from the menu command until the dialog is up with
// its "Existent" list filled, and the time to pick the last profile by its name (Enter in the list's
// field), for growing profile files up to the 16 MB the dialog reads. Linear work doubles with the
// count; the last column shows the step from the row before.
//   scripts/bench-one.sh bench_window_profiles [largest count]
#include "app/ui/UMain.h"
#include "connection/ui/ConnectionCommands.h"
#include "connection/ui/UConnection.h"
#include "db/UDMdb.h"
#include "support/ScriptedInteraction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A profile file as the dialog writes it: about 80 bytes a profile.
QByteArray ProfileFile(int count)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 84);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        bytes += "[SALES" + n + " -h dbhost" + n + "]\nmy_user=user" + n + "\nmy_db=sales" + n +
                 "\nmy_host=dbhost" + n + "\n\n";
    }
    return bytes;
}

struct Timing {
    double openMs = 0;
    double pickMs = 0;
    int listed = 0;
    QString pickedHost;
};

Timing OpenDialog(TfrmMain& window, ScriptedInteraction& user, int count)
{
    Timing timing;
    QElapsedTimer clock;
    user.onModal = [&](QDialog& dialog) {
        auto& d = static_cast<TFrmConnection&>(dialog);
        // The first event the dialog's own loop handles comes after it was shown and filled.
        QTimer::singleShot(0, &d, [&] {
            timing.openMs = double(clock.nsecsElapsed()) / 1e6;
            auto* list = d.findChild<QComboBox*>(QStringLiteral("cmbConnection"));
            timing.listed = list->count();
            const QString last = QStringLiteral("SALES%1 -h dbhost%1").arg(count - 1);
            list->lineEdit()->setText(last);
            clock.restart();
            QTest::keyClick(list->lineEdit(), Qt::Key_Return);
            timing.pickMs = double(clock.nsecsElapsed()) / 1e6;
            timing.pickedHost = d.EditHost()->text();
            d.sbtnExit()->click();
        });
        return d.exec();
    };
    clock.start();
    window.connection().mnuNewConnectionClick();
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 190'000;
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    const QString profiles = folder.filePath(QStringLiteral("sarnuk.cfg"));

    std::printf("%10s %10s %14s %12s %8s\n", "profiles", "MB", "open (ms)", "pick (ms)", "step");
    double previousMs = 0;
    bool wrong = false;
    std::vector<int> counts;
    for (int count = 12'500; count < largest; count *= 2)
        counts.push_back(count);
    counts.push_back(largest);
    for (const int count : counts) {
        const QByteArray bytes = ProfileFile(count);
        QFile file(profiles);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        file.close();
        QFile locator(QStringLiteral("cfg_file.cfg"));
        if (!locator.open(QIODevice::WriteOnly) || locator.write(profiles.toUtf8() + "\n") < 0)
            return 1;
        locator.close();

        // A fresh window reads the locator file anew.
        ScriptedInteraction user;
        TfrmMain window(user);
        TDMdb module;
        window.bindDatabase(module);
        window.show();
        QCoreApplication::processEvents();
        const Timing timing = OpenDialog(window, user, count);
        wrong =
            wrong || timing.listed != count || timing.pickedHost != QStringLiteral("dbhost%1").arg(count - 1);
        std::printf("%10d %10.1f %14.1f %12.1f %8s\n", count, double(bytes.size()) / 1e6, timing.openMs,
                    timing.pickMs,
                    previousMs > 0 ? qPrintable(QString::number(timing.openMs / previousMs, 'f', 2) + u'x')
                                   : "");
        std::fflush(stdout);
        previousMs = timing.openMs;
    }
    QDir::setCurrent(previous);
    if (wrong)
        std::printf("the list or the picked profile was wrong\n");
    return wrong ? 1 : 0;
}
