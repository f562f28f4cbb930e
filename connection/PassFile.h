#pragma once

#include "common/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The client library's password file: one line per login, "host:port:database:user:password".
struct PassFileLogin {
    QString host, database, user, password;
};

// ":" and "\" inside a field are preceded by "\".
QString PassFileEscape(const QString& field);
// Fails, saying why, when the login cannot go into the file: the file is read line by line, so a line
// break (or a NUL, which ends a line for the client library) in a field would cut the login's line and
// leave the rest of the field as a line of its own.
Outcome<> PassFileAccepts(const PassFileLogin& login);
// The line for a login, with "*" for any port: host ":*:" database ":" user ":" password.
QString PassFileEntry(const PassFileLogin& login);
// The file with the login's line first: lines for the same host, database and user with port "*"
// are replaced, every other line is kept byte for byte and in its order. The new line goes first
// because the client library takes the first line that matches.
QByteArray MergePassFileEntry(const QByteArray& existing, const PassFileLogin& login);
// The hosts whose lines the client library looks up for a connection made with these settings (the
// "host" and "hostaddr" libpq used, its environment included), as it looks them up: one per entry of a
// comma-separated list, an entry without host name by its address, an empty entry or the default
// socket folder as "localhost", another socket folder as written. Each host once, in list order.
QStringList PassFileHosts(const QString& hostSetting, const QString& hostAddressSetting = QString());
// Where the client library reads the file: PGPASSFILE when set, otherwise ~/.pgpass; on Windows the
// user's application-data folder + "postgresql\pgpass.conf" (created when missing).
QString PassFilePath();
// Writes the login into the file at `path`, one line for each of PassFileHosts(login.host), in list
// order and before every other line, through a temporary file in the same folder, readable by the
// owner only, renamed over the old file. On failure the reason.
Outcome<> WritePassFile(const QString& path, const PassFileLogin& login);
