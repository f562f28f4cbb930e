#include "connection/SavedLogin.h"

#include "connection/ProfileFile.h"

#include <QDir>

RecordedLogin RecordLogin(const QString& workingFolder, const PassFileLogin& login)
{
    RecordedLogin recorded;
    const QDir folder(workingFolder);
    const QString locator = folder.filePath(QString::fromLatin1(kLocatorFileName));
    recorded.profileFile = ReadLocatorFile(locator);
    if (recorded.profileFile.isEmpty()) {
        if (!folder.exists() && !QDir().mkpath(workingFolder)) {
            recorded.failure =
                QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(workingFolder));
            return recorded;
        }
        recorded.profileFile =
            QDir::cleanPath(folder.absoluteFilePath(QString::fromLatin1(kProfileFileName)));
        recorded.failure = WriteLocatorFile(recorded.profileFile, locator);
        if (!recorded.failure.isEmpty())
            return recorded;
    }
    recorded.section = ProfileSectionName(login.database, login.host);
    recorded.failure = SaveProfile(recorded.profileFile, {login.user, login.database, login.host});
    if (!recorded.failure.isEmpty())
        return recorded;
    recorded.passFile = PassFilePath();
    recorded.failure = WritePassFile(recorded.passFile, login);
    return recorded;
}
