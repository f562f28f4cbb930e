/*
 * Settles the outcome of a backup that was written under a temporary name. Success moves the
 * temporary file over the chosen one; a failed or unseen end deletes it. The chosen file itself is
 * touched by nothing but the final rename.
 */
#include "tools/BackupFile.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <system_error>

namespace {
std::filesystem::path FileSystemPath(const QString& path)
{
    // Built from UTF-16, so that on Windows the name does not pass through the local code page.
    return std::filesystem::path(path.toStdU16String());
}
} // namespace

QString BackupTemporaryName(const QString& chosenFile)
{
    return chosenFile + QLatin1String(".part");
}

Outcome<> FinishBackup(const QString& chosenFile, std::optional<int> exitStatus)
{
    const QString temporary = BackupTemporaryName(chosenFile);
    const QString shownName = QDir::toNativeSeparators(chosenFile);
    // An optional without a value also compares unequal to 0, so both kinds of failure come in
    // here; the next test tells them apart.
    if (exitStatus != 0) {
        QFile::remove(temporary);
        if (!exitStatus)
            return Failed(
                QStringLiteral("The backup did not finish; nothing was written to %1.").arg(shownName));
        return Failed(QStringLiteral("The backup failed (pg_dump exit status %1); nothing was written to %2.")
                          .arg(*exitStatus)
                          .arg(shownName));
    }
    // A backup holds the database's data: one that only its owner could read stays that way.
    if (QFile::exists(chosenFile))
        QFile::setPermissions(temporary, QFile::permissions(chosenFile));
    // std::filesystem::rename replaces an existing target in one step on POSIX and on Windows;
    // QFile::rename refuses to.
    std::error_code error;
    // The renamed file brings its own permissions along, which is why they are set before this
    // step.
    std::filesystem::rename(FileSystemPath(temporary), FileSystemPath(chosenFile), error);
    if (!error)
        return {};
    const QString reason = QString::fromStdString(error.message());
    // With no temporary file left there is nothing to point the user to; otherwise the message
    // names the file that still holds the new backup.
    if (!QFile::exists(temporary))
        return Failed(QStringLiteral("The backup could not be written to %1 (%2).").arg(shownName, reason));
    return Failed(QStringLiteral("The new backup could not replace %1 (%2); it was kept as %3.")
                      .arg(shownName, reason, QDir::toNativeSeparators(temporary)));
}
