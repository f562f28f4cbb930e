#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// An X server of the test's own, for the tests that open real windows of other programs: Xvfb with a
// cookie of its own, ready only once it has let in a client with that cookie and refused one without
// (tests/support/private_x.py, shared with the accessibility test, says why and retries on a fresh
// display). `display` is empty when no server could be started; `error` then says why.
class PrivateDisplay final {
public:
    explicit PrivateDisplay(const QString& size = QStringLiteral("800x600x24"))
    {
        if (!folder_.isValid()) {
            error = QStringLiteral("no temporary folder for the X server");
            return;
        }
        const QString script =
            qEnvironmentVariable("TOVALIN_SOURCE_DIR") + QStringLiteral("/tests/support/private_x.py");
        keeper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keeper_.start(QStringLiteral("python3"), {script, size, folder_.path()});
        if (!keeper_.waitForStarted()) {
            error = QStringLiteral("could not start %1: %2").arg(script, keeper_.errorString());
            return;
        }
        // The script answers once its server is proven ready, or gives up with its reasons; both are
        // events, so the bound only ends a wait that would never end.
        QByteArray line;
        while (!line.endsWith('\n') && keeper_.waitForReadyRead(300000))
            line += keeper_.readAllStandardOutput();
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2 && fields.first().startsWith(':')) {
            display = QString::fromLocal8Bit(fields[0]);
            authority = QString::fromLocal8Bit(fields[1]);
        } else {
            error = line.isEmpty() ? QStringLiteral("the X server script said nothing")
                                   : QString::fromLocal8Bit(line.trimmed());
        }
    }
    ~PrivateDisplay()
    {
        keeper_.closeWriteChannel();
        if (!keeper_.waitForFinished(60000))
            keeper_.kill();
        keeper_.waitForFinished();
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // What a client of this server needs in its environment.
    void addTo(QProcessEnvironment& environment) const
    {
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("XAUTHORITY"), authority);
    }

    QString display;
    QString authority;
    QString error;

private:
    QTemporaryDir folder_;
    QProcess keeper_;
};
