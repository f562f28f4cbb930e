#include "tools/BackupFile.h"

#include "common/ReplaceFile.h"

#include <QDir>
#include <QFile>

Outcome<QString> CreateBackupTemporary(const QString& chosenFile)
{
    return CreateUniqueFile(chosenFile + QLatin1Char('.'), QStringLiteral(".part"));
}

Outcome<> FinishBackup(const QString& chosenFile, const QString& temporary, std::optional<int> exitStatus)
{
    const QString shownName = QDir::toNativeSeparators(chosenFile);
    if (exitStatus != 0) {
        QFile::remove(temporary);
        if (!exitStatus)
            return Failed(
                QStringLiteral("The backup did not finish; nothing was written to %1.").arg(shownName));
        return Failed(QStringLiteral("The backup failed (pg_dump exit status %1); nothing was written to %2.")
                          .arg(*exitStatus)
                          .arg(shownName));
    }
    const Outcome<> moved = MoveIntoPlace(temporary, chosenFile, NewFileMode::PrivateIfNew);
    if (moved)
        return {};
    if (!QFile::exists(temporary))
        return Failed(QStringLiteral("The backup could not be written to %1 (%2).")
                          .arg(shownName, moved.failure().text));
    return Failed(QStringLiteral("The new backup could not replace %1 (%2); it was kept as %3.")
                      .arg(shownName, moved.failure().text, QDir::toNativeSeparators(temporary)));
}
