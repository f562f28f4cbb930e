/*
 * Answers DNS questions over UDP on the loopback address from a fixed table. The constructor binds
 * the socket and starts a thread, which waits on that socket and on a pipe; the destructor writes
 * to the pipe to end the thread. Questions are handled one after another, so a delay also holds up
 * those queued behind it. The table is not changed once the thread runs, and the question counter
 * is atomic, so the test's thread can read it at any time.
 */
#include "support/TestNameServer.h"

#include <QtEndian>
#include <QtGlobal>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint16 kTypeA = 1;
constexpr quint16 kClassIn = 1;

void AppendUInt16(QByteArray& out, quint16 value)
{
    const quint16 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 2);
}

// Reads two bytes without a range check; the caller makes sure that they exist.
quint16 UInt16At(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

} // namespace

TestNameServer::TestNameServer(Settings settings) : settings_(std::move(settings))
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
    // then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(wake_) != 0)
        qFatal("cannot open a local UDP port for the name server");
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the socket and the pipe as soon as it runs.
    thread_ = std::thread([this] { serve(); });
}

TestNameServer::~TestNameServer()
{
    ::write(wake_[1], "x", 1);
    // The descriptors may be closed only after the join, as the thread can still be polling them.
    thread_.join();
    ::close(socket_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void TestNameServer::serve()
{
    for (;;) {
        pollfd entries[] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0)
            continue;
        // Looked at before the socket, so that waiting questions cannot put off the end.
        if (entries[1].revents)
            return;
        char buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // A DNS header has 12 bytes; this also drops a failed receive, which returns -1.
        if (got < 12)
            continue;
        // Counted before the silent check, so a test can see that a silent server was asked.
        ++questions_;
        if (settings_.silent)
            continue;
        if (settings_.delayMs > 0) {
            // The wake-up still ends the server during the delay.
            pollfd wake{wake_[0], POLLIN, 0};
            if (poll(&wake, 1, settings_.delayMs) > 0)
                return;
        }
        const QByteArray reply = answer(QByteArray(buffer, got));
        if (!reply.isEmpty())
            sendto(socket_, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

QByteArray TestNameServer::answer(const QByteArray& question) const
{
    // The question: its name as labels, then its type and class.
    QByteArrayList labels;
    // The name follows the 12-byte header as labels, each led by its length. For db.test the
    // position goes from 12 to 15 to 20, where the zero byte ends the name.
    qsizetype at = 12;
    while (at < question.size() && question.at(at) != 0) {
        const int size = quint8(question.at(at));
        labels.append(question.mid(at + 1, size));
        at += 1 + size;
    }
    // The zero byte, type and class take 5 bytes. A question cut short, or a label length reaching
    // past the end, gets no reply.
    if (at + 5 > question.size())
        return {};
    const quint16 type = UInt16At(question, at + 1);
    // DNS names ignore case, so the table's keys must be in lower case to be found.
    const QByteArray name = labels.join('.').toLower();
    const QByteArray asked = question.mid(12, at + 5 - 12);

    const auto known = settings_.addresses.constFind(name);
    // A known name asked for another type, such as IPv6, gets a success reply with no addresses,
    // which differs from an unknown name.
    const QByteArrayList addresses =
        known != settings_.addresses.cend() && type == kTypeA ? *known : QByteArrayList();
    QByteArray reply = question.left(2); // the question's id
    // A response, recursion asked and available; a name unknown is "no such name" (3).
    AppendUInt16(reply, known == settings_.addresses.cend() ? 0x8183 : 0x8180);
    // The four counts of the header: one question, the answers, then no authority and no
    // additional records.
    AppendUInt16(reply, 1);
    AppendUInt16(reply, quint16(addresses.size()));
    AppendUInt16(reply, 0);
    AppendUInt16(reply, 0);
    reply += asked;
    for (const QByteArray& address : addresses) {
        in_addr ipv4{};
        inet_pton(AF_INET, address.constData(), &ipv4);
        // The two top bits mark a pointer and the rest is the offset, 12, where the copied
        // question's name starts.
        AppendUInt16(reply, 0xC00C); // the name, pointing at the question's
        AppendUInt16(reply, kTypeA);
        AppendUInt16(reply, kClassIn);
        // The time to live is a 32-bit field, written as its high half and then its low half.
        AppendUInt16(reply, 0);
        AppendUInt16(reply, 60); // seconds to keep it
        AppendUInt16(reply, 4);
        // inet_pton has already stored the address in network order, so its bytes go out
        // unswapped.
        reply.append(reinterpret_cast<const char*>(&ipv4.s_addr), 4);
    }
    return reply;
}
