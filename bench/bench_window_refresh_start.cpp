// A click on "Refresh all" in the main window to the first bytes of a statement on their way to the
// server, and to the progress bar's first paint, on schemas of 100, 1,000 and 5,000 tables (the
// databases tables_N of scripts/bench.sh), alternated (medians). The window talks to the server through
// a relay of this program's own, which notes when the first bytes after the click pass. Run under
// QT_QPA_PLATFORM=offscreen, connecting as bench_cases does:
//   bench_window_refresh_start [rounds] [sizes...]
// Prints one line per size: tables first_lookup_ms progress_bar_ms whole_refresh_ms
#include "BenchSupport.h"
#include "app/ui/UMain.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "support/ScriptedInteraction.h"

#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Relays one client to the server and notes when the client's first bytes pass after arm().
class Relay final {
public:
    explicit Relay(int serverPort) : serverPort_(serverPort)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this] { run(); });
    }
    ~Relay()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    void arm()
    {
        sent_ = 0;
        armed_ = true;
    }
    // When the first bytes passed since arm(); the epoch when none did.
    Clock::time_point firstSent() const { return Clock::time_point(Clock::duration(sent_.load())); }

private:
    void run()
    {
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        std::vector<int> peer{-1};
        char buffer[65536];
        while (!stop_) {
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (i == 0) {
                    const int client = accept(listener_, nullptr, nullptr);
                    const int server = socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    address.sin_port = htons(uint16_t(serverPort_));
                    connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
                    fds.push_back({client, POLLIN, 0});
                    peer.push_back(server);
                    fds.push_back({server, POLLIN, 0});
                    peer.push_back(client);
                    clients_.push_back(client);
                    continue;
                }
                const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    continue;
                }
                if (armed_ && std::find(clients_.begin(), clients_.end(), fds[i].fd) != clients_.end()) {
                    armed_ = false;
                    sent_ = Clock::now().time_since_epoch().count();
                }
                for (ssize_t written = 0; written < got;) {
                    const ssize_t w = write(peer[i], buffer + written, size_t(got - written));
                    if (w <= 0)
                        break;
                    written += w;
                }
            }
        }
    }

    int serverPort_, listener_ = -1, port_ = 0;
    std::vector<int> clients_;
    std::atomic<bool> stop_{false}, armed_{false};
    std::atomic<Clock::rep> sent_{0};
    std::thread thread_;
};

// The time of the first paint of a widget after arm().
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    void arm() { painted = {}; }
    Clock::time_point painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && painted == Clock::time_point())
            painted = Clock::now();
        return false;
    }
};

struct Schema {
    int tables = 0;
    std::unique_ptr<TDMdb> database;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<FirstPaint> bar;
    std::vector<double> lookup, progress, whole;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::vector<int> sizes = TableCounts(argc, argv, 2);
    Relay relay(qEnvironmentVariableIntValue("PGPORT"));
    // libpq takes the port from its environment.
    qputenv("PGPORT", QByteArray::number(relay.port()));
    ScriptedInteraction user;
    try {
        std::vector<Schema> schemas;
        for (const int tables : sizes) {
            Schema s;
            s.tables = tables;
            s.database = std::make_unique<TDMdb>();
            s.window = std::make_unique<TfrmMain>(user);
            s.window->bindDatabase(*s.database);
            s.window->resize(1200, 800);
            s.window->show();
            if (!QTest::qWaitForWindowExposed(s.window.get()))
                return 1;
            // Through the relay, which listens on loopback.
            ConnectAsBench(s.database->DBConnection, QStringLiteral("tables_%1").arg(tables),
                           QStringLiteral("127.0.0.1"));
            s.bar = std::make_unique<FirstPaint>(s.window->widgets().ProgressBar1);
            // A first refresh, so that every measured one replaces a full tree.
            QTest::mouseClick(s.window->widgets().sBtnRefresh, Qt::LeftButton);
            schemas.push_back(std::move(s));
        }
        for (int round = 0; round < rounds; ++round) {
            for (Schema& s : schemas) {
                QTest::qWait(50);
                relay.arm();
                s.bar->arm();
                const Clock::time_point click = Clock::now();
                QTest::mouseClick(s.window->widgets().sBtnRefresh, Qt::LeftButton);
                const Clock::time_point done = Clock::now();
                s.lookup.push_back(
                    relay.firstSent() == Clock::time_point() ? -1 : MsBetween(click, relay.firstSent()));
                s.progress.push_back(
                    s.bar->painted == Clock::time_point() ? -1 : MsBetween(click, s.bar->painted));
                s.whole.push_back(MsBetween(click, done));
                if (!user.messages().isEmpty())
                    qFatal("the refresh showed a box: %s", qPrintable(user.messages().join(u'\n')));
            }
        }
        for (const Schema& s : schemas)
            std::printf("%d %.1f %.1f %.1f\n", s.tables, Median(s.lookup), Median(s.progress),
                        Median(s.whole));
    } catch (const DbError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
