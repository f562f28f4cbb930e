#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <optional>

// libpq looks a host name up with the system's resolver on the thread that connects, before its
// connect_timeout runs, and the resolver waits for its name server as long as that takes (half a minute
// and more for one that never answers): the window would freeze meanwhile. So the names are looked up
// here, on a thread of their own, while the caller's wait runs the event loop; libpq then gets each
// address (hostaddr) beside its name (host, which the password file, SSL and libpq's messages still
// use) and looks nothing up itself.

// The host, hostaddr and port lists of a connection, comma-separated as libpq takes them.
struct ConnectTargets {
    QByteArray host, hostaddr, port;
};

struct HostLookupResult {
    enum class End { Found, TimedOut, Stopped };
    End end = End::Found;
    // What to connect to: one entry per address found, socket folders and numeric addresses as they
    // were. None when libpq is to take the lists as they are (nothing to look up, an address given,
    // lists libpq refuses by itself) or when no name had an address.
    std::optional<ConnectTargets> targets;
    // libpq's words for each name that found no address (or, timed out, for the one still asked), one
    // line each, in the order of the list.
    QString failures;
};

// The lists as libpq would take them for these host and port fields: each field, or for an empty one
// the environment (PGHOST, PGPORT...), a service file and libpq's defaults.
ConnectTargets ConnectTargetsInForce(const QByteArray& host, const QByteArray& port);

// Looks up every name of the lists, on a thread of its own, and waits for it running the event loop
// until the lookups are done, the deadline passes or `stopped` holds (asked every few milliseconds).
// A lookup left behind ends on its own thread; nothing waits for it.
HostLookupResult LookUpHosts(const ConnectTargets& inForce, QDeadlineTimer deadline,
                             const std::function<bool()>& stopped);

// For tests: the lookups ask this name server (an IPv4 address and a UDP port) and wait up to `seconds`
// for its answer, instead of the system's; on the thread that calls it too, where libpq would look up.
void SetLookupNameServerForTests(const QByteArray& ipv4Address, quint16 port, int seconds);
