#pragma once

#include "common/Outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Saved connection profiles: an INI file with one section per connection, and the one-line locator
// file in the working folder that records where that INI file lives.

inline constexpr char kLocatorFileName[] = "cfg_file.cfg";
inline constexpr char kProfileFileName[] = "sarnuk.cfg";

// A profile holds no password, on purpose: the INI file is plain text anyone may read.
struct ConnectionProfile {
    QString user, database, host;
};

// The database with a..z in capitals (other characters kept), " -h ", the host as typed:
// "SALES -h dbhost".
QString ProfileSectionName(const QString& database, const QString& host);

// The INI text of the profile file. Every line is kept as it was read, with its own line break, so
// that setting a key rewrites only that key's line: other sections, comments (";" or "#") and blank
// lines a user added by hand survive a save byte for byte. Each line is read as UTF-8, or as Latin-1
// when it is not valid UTF-8, so an older file in a single-byte encoding still lists its profiles.
// Section and key names are compared without regard to letter case; of sections (or keys) sharing a
// name the first one counts. A value is everything after the first "=", blanks included, so that
// what was typed reads back unchanged.
class ProfileDocument final {
public:
    ProfileDocument();
    explicit ProfileDocument(const QByteArray& bytes);

    QByteArray toBytes() const;
    // In file order, each name once.
    QStringList sectionNames() const;
    // "" when the section or the key is missing.
    QString value(const QString& section, const QString& key) const;
    // Replaces the key's line, or adds the key after the section's last key, or adds the section at
    // the end of the file, after an empty line.
    void setValue(const QString& section, const QString& key, const QString& value);

    // The keys my_user, my_db and my_host of a section.
    ConnectionProfile profile(const QString& section) const;
    void setProfile(const ConnectionProfile& profile);

private:
    qsizetype findSection(const QString& section) const; // index of the header line, or -1
    qsizetype sectionEnd(qsizetype header) const;        // index after the section's last line
    void terminateLastLine();

    QList<QByteArray> lines_; // each with its line break; the last one may have none
    QByteArray lineBreak_;    // for added lines: the file's own, else the platform's
};

// Refuses, with a reason and the path, what cannot be a profile file: a pipe or device, a file over 16 MB,
// a file holding a NUL byte (UTF-16 among them).
Outcome<ProfileDocument> ReadProfileFile(const QString& path);

// The failure of a folder on the way to a profile or locator file that cannot be made.
Failure FolderNotCreated(const QString& folder);

// Sets the profile's section in the file at `path`, keeping everything else in it; missing folders on
// the way are created. The file is replaced through a temporary file beside it, so a failed write
// leaves the old one intact. On failure the reason.
Outcome<> SaveProfile(const QString& path, const ConnectionProfile& profile);

// The first line of the locator file without its line break; "" when it cannot be read or is no regular
// file.
QString ReadLocatorFile(const QString& path = QString::fromLatin1(kLocatorFileName));
// Replaces the locator file with the one line `profileFile` and a line break. On failure the reason.
Outcome<> WriteLocatorFile(const QString& profileFile,
                           const QString& path = QString::fromLatin1(kLocatorFileName));
