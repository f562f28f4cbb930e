/*
 * Resolves host names ahead of libpq, on a detached thread, so that the caller can give up at a
 * deadline or on request while the resolver is still blocked. ConnectTargetsInForce fills gaps in
 * the host and port from libpq's defaults; LookUpHosts then expands each name into one entry per
 * address, keeping the host, hostaddr and port lists equally long. The two threads share a counted
 * Lookups object, and its done counter tells the waiting side which results it may read.
 */
#include "db/HostLookup.h"

#include "db/SocketWait.h"

#include <QByteArrayList>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

struct NameServer {
    bool set = false;
    in_addr address{};
    quint16 port = 0;
    int seconds = 0;
};

// Guards TestNameServer(), which the thread setting it and the lookup threads share; hold it for
// every read or write.
std::mutex& NameServerLock()
{
    static std::mutex lock;
    return lock;
}

NameServer& TestNameServer()
{
    static NameServer server;
    return server;
}

// The resolver's settings belong to the thread that looks up (glibc keeps them per thread).
void UseTestNameServer()
{
    NameServer server;
    {
        const std::lock_guard<std::mutex> hold(NameServerLock());
        server = TestNameServer();
    }
    if (!server.set)
        return;
    // Loads the system configuration first, because it would overwrite the fields set below.
    res_init();
    _res.nscount = 1;
    sockaddr_in& entry = _res.nsaddr_list[0];
    entry = {};
    entry.sin_family = AF_INET;
    entry.sin_port = htons(server.port);
    entry.sin_addr = server.address;
    _res.retrans = server.seconds;
    _res.retry = 1;
}

// What libpq connects to without looking anything up: the default socket (an empty entry), a socket
// folder, or an address written as such.
bool NeedsNoLookup(const QByteArray& host)
{
    if (host.isEmpty() || host.startsWith('/') || host.startsWith('@'))
        return true;
    // With AI_NUMERICHOST getaddrinfo only parses the text and sends no query: "::1" succeeds,
    // while "localhost" fails here and goes to the lookup thread.
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (found)
        freeaddrinfo(found);
    return result == 0;
}

QByteArray Untranslated(const QByteArray& name, const QByteArray& reason)
{
    // libpq's own words for a name without an address.
    return "could not translate host name \"" + name + "\" to address: " + reason;
}

// Shared by the waiting side and the thread that looks up, so either may finish first.
struct Lookups {
    // Fixed before the thread starts, so both sides may read it without waiting for done.
    std::vector<QByteArray> names;
    std::vector<std::vector<QByteArray>> addresses; // per name; empty when it found none
    std::vector<QByteArray> errors;                 // per name, the resolver's reason
    std::atomic<std::size_t> done{0};               // names looked up so far
};

void LookUpAll(Lookups& lookups)
{
    UseTestNameServer();
    for (std::size_t i = 0; i < lookups.names.size(); ++i) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC; // as libpq asks: every address, in the resolver's order
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int result = getaddrinfo(lookups.names[i].constData(), nullptr, &hints, &found);
        if (result != 0) {
            lookups.errors[i] = gai_strerror(result);
        } else {
            for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
                char text[NI_MAXHOST];
                if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                    lookups.addresses[i].emplace_back(text);
            }
            freeaddrinfo(found);
            if (lookups.addresses[i].empty())
                lookups.errors[i] = gai_strerror(EAI_NONAME);
        }
        // The release store publishes this name's addresses and error to the thread that loads
        // done with acquire, so it must come after both are written.
        lookups.done.store(i + 1, std::memory_order_release);
    }
}

// Empty when the keyword is missing or has no value, or when the option list is null. The value is
// copied, so the caller may free the list afterwards.
QByteArray OptionDefault(const PQconninfoOption* options, const char* keyword)
{
    for (const PQconninfoOption* option = options; option && option->keyword; ++option)
        if (qstrcmp(option->keyword, keyword) == 0 && option->val)
            return option->val;
    return {};
}

} // namespace

ConnectTargets ConnectTargetsInForce(const QByteArray& host, const QByteArray& port)
{
    ConnectTargets inForce;
    PQconninfoOption* defaults = PQconndefaults();
    inForce.host = host.isEmpty() ? OptionDefault(defaults, "host") : host;
    inForce.hostaddr = OptionDefault(defaults, "hostaddr");
    inForce.port = port.isEmpty() ? OptionDefault(defaults, "port") : port;
    PQconninfoFree(defaults);
    return inForce;
}

HostLookupResult LookUpHosts(const ConnectTargets& inForce, QDeadlineTimer deadline,
                             const std::function<bool()>& stopped)
{
    HostLookupResult outcome;
    // An address given (PGHOSTADDR) makes libpq look nothing up.
    if (!inForce.hostaddr.isEmpty())
        return outcome;
    const QByteArrayList hosts = inForce.host.split(',');
    // One port serves every host: "a,b" with "5432" becomes "5432,5432". An empty port string also
    // splits into one entry and is repeated as an empty one.
    QByteArrayList ports = inForce.port.split(',');
    if (ports.size() == 1)
        ports = QByteArrayList(hosts.size(), ports.front());
    // libpq refuses lists of different lengths before it looks anything up.
    if (ports.size() != hosts.size())
        return outcome;

    auto lookups = std::make_shared<Lookups>();
    // Parallel to hosts, whereas the vectors in Lookups hold only the names that need the
    // resolver.
    std::vector<bool> lookedUp;
    for (const QByteArray& host : hosts) {
        lookedUp.push_back(!NeedsNoLookup(host));
        if (lookedUp.back())
            lookups->names.push_back(host);
    }
    if (lookups->names.empty())
        return outcome;
    // Sized before the thread starts, so it only fills existing elements and never reallocates the
    // vectors.
    lookups->addresses.resize(lookups->names.size());
    lookups->errors.resize(lookups->names.size());

    // A blocked getaddrinfo cannot be interrupted, so the thread is detached rather than joined;
    // its own shared_ptr keeps the results alive after an early return.
    std::thread([lookups] { LookUpAll(*lookups); }).detach();
    const std::size_t all = lookups->names.size();
    WaitUntil([&] {
        return lookups->done.load(std::memory_order_acquire) == all || deadline.hasExpired() || stopped();
    });
    // Read again after the wait: a lookup that finished just as the deadline passed still counts
    // as complete.
    const std::size_t done = lookups->done.load(std::memory_order_acquire);
    if (done < all) {
        // A stop request takes precedence over an expired deadline. The thread may still be
        // writing results here, so only names is read; names[done] is the first name not reported
        // finished, and done < all keeps the index valid.
        outcome.end = stopped() ? HostLookupResult::End::Stopped : HostLookupResult::End::TimedOut;
        if (outcome.end == HostLookupResult::End::TimedOut)
            outcome.failures = QString::fromUtf8(Untranslated(lookups->names[done], "timeout expired"));
        return outcome;
    }

    ConnectTargets targets;
    QByteArrayList failures;
    bool first = true;
    // Appends one entry to all three lists at once. For "a,/tmp" on port 5432, with two addresses
    // X and Y for a, the result is host "a,a,/tmp", hostaddr "X,Y," and port "5432,5432,5432". The
    // flag decides about the comma because a first entry may be empty text.
    auto add = [&](const QByteArray& host, const QByteArray& address, const QByteArray& port) {
        if (!first) {
            targets.host += ',';
            targets.hostaddr += ',';
            targets.port += ',';
        }
        first = false;
        targets.host += host;
        targets.hostaddr += address;
        targets.port += port;
    };
    // Index into the Lookups vectors, advanced only for hosts that were looked up: in "/tmp,a" the
    // host a has i = 1 but name = 0.
    std::size_t name = 0;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (!lookedUp[std::size_t(i)]) {
            add(hosts[i], {}, ports[i]);
            continue;
        }
        // A name with several addresses is several entries: libpq tries them in turn, as it would.
        for (const QByteArray& address : lookups->addresses[name])
            add(hosts[i], address, ports[i]);
        // A name without addresses adds no entry but does not end the loop, so the remaining hosts
        // can still be tried.
        if (lookups->addresses[name].empty())
            failures.append(Untranslated(hosts[i], lookups->errors[name]));
        ++name;
    }
    outcome.failures = QString::fromUtf8(failures.join('\n'));
    // When every host failed, outcome.targets keeps its initial value and failures holds one line
    // per name.
    if (!first)
        outcome.targets = targets;
    return outcome;
}

void SetLookupNameServerForTests(const QByteArray& ipv4Address, quint16 port, int seconds)
{
    NameServer server;
    // inet_pton returns 1 only for valid IPv4 text, so an empty or malformed address switches the
    // override off.
    server.set = inet_pton(AF_INET, ipv4Address.constData(), &server.address) == 1;
    server.port = port;
    server.seconds = seconds;
    {
        const std::lock_guard<std::mutex> hold(NameServerLock());
        TestNameServer() = server;
    }
    // Applies to the calling thread; a lookup thread takes its own copy when it starts, so set
    // this before calling LookUpHosts.
    if (server.set)
        UseTestNameServer();
    else
        res_init(); // the system's settings again
}
