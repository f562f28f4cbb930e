#pragma once

#include <QString>

// The addresses the about window and the help menu hand to the system's default handler.
namespace Links {
inline const QString kMakerSite = QStringLiteral("https://tovalin.example.org/");
inline const QString kMakerMail = QStringLiteral("mailto:info@tovalin.example.org");
inline const QString kMakerMailAddress = QStringLiteral("info@tovalin.example.org");
inline const QString kProjectHome = QStringLiteral("https://tovalin.example.org/projects/tovalin");
inline const QString kEnvironmentDistribution = QStringLiteral("https://www.debian.org/");
inline const QString kEnvironmentHome = QStringLiteral("https://www.qt.io/");
inline const QString kPostgresDocs = QStringLiteral("https://www.postgresql.org/docs/");

// What the user reads when the system has no program for an address.
inline QString LinkFailure(const QString& target)
{
    const bool mail = target.startsWith(QLatin1String("mailto:"));
    return (mail ? QStringLiteral("No mail program could open %1.") : QStringLiteral("No web browser could open %1."))
        .arg(mail ? target.mid(7) : target);
}
} // namespace Links
