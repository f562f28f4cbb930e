/*
 * Lets a permission test started as root run again as the user nobody. The running program starts
 * itself through runuser with one test function's name, then judges that run by its exit code and
 * its printed totals. An empty text means success.
 */
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

bool IgnoresPermissions()
{
    return ::geteuid() == 0;
}

QString RerunUnprivileged(const char* testFunction)
{
    // Only these two folders are searched, not PATH, which for many users lacks them.
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), {"/usr/sbin", "/sbin"});
    if (runuser.isEmpty())
        return QStringLiteral("runuser (util-linux) is needed to run this case as an unprivileged user");
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The temporary folders of the run are its own: nobody could not enter root's.
    run.setWorkingDirectory(QStringLiteral("/"));
    run.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                        QCoreApplication::applicationFilePath(), QString::fromLatin1(testFunction)});
    if (!run.waitForStarted() || !run.waitForFinished(120'000))
        return QStringLiteral("the run as nobody did not start or end: ") + run.errorString();
    // The space before "0 failed" in the totals check matters: without it, "10 failed" would match
    // too.
    const QString output = QString::fromLocal8Bit(run.readAll());
    // A skipped or missing function would otherwise pass unnoticed.
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 ||
        !output.contains(QLatin1String(" 0 failed, 0 skipped")) ||
        !output.contains(QLatin1String("PASS   : ")))
        return QStringLiteral("the run as nobody failed:\n") + output;
    return {};
}
