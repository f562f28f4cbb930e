/*
 * Writes a login to disk in steps that stop at the first failure: find or create the locator file,
 * save the profile without its password, then write the password file. Files written before a
 * failure stay in place.
 */
#include "connection/SavedLogin.h"

#include "connection/ProfileFile.h"

#include <QDir>

Outcome<RecordedLogin> RecordLogin(const QString& workingFolder, const PassFileLogin& login)
{
    RecordedLogin recorded;
    const QDir folder(workingFolder);
    const QString locator = folder.filePath(QString::fromLatin1(kLocatorFileName));
    recorded.profileFile = ReadLocatorFile(locator);
    if (recorded.profileFile.isEmpty()) {
        if (!folder.exists() && !QDir().mkpath(workingFolder))
            return Failed(
                QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(workingFolder)));
        // Stored absolute, so the locator names the same file from another current directory:
        // "work/../data" under /home gives /home/data/sarnuk.cfg.
        recorded.profileFile =
            QDir::cleanPath(folder.absoluteFilePath(QString::fromLatin1(kProfileFileName)));
        if (Outcome<> written = WriteLocatorFile(recorded.profileFile, locator); !written)
            return written.failure();
    }
    recorded.section = ProfileSectionName(login.database, login.host);
    if (Outcome<> saved = SaveProfile(recorded.profileFile, {login.user, login.database, login.host}); !saved)
        return saved.failure();
    recorded.passFile = PassFilePath();
    if (Outcome<> written = WritePassFile(recorded.passFile, login); !written)
        return written.failure();
    return recorded;
}
