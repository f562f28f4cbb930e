#pragma once

#include <QString>

// The "Host(TCP/IP)" field also names a port: "db.example.org:5433", "[::1]:5433". What goes to libpq as
// its host and port keywords; an empty port leaves the choice to libpq (PGPORT, a service, 5432).
struct HostAndPort {
    QString host, port;
};
// A bare IPv6 address ("::1", "fe80::1") has more than one colon and stays whole; a socket folder or a
// list of hosts ("a,b") is passed on as typed.
HostAndPort SplitHostField(const QString& field);
