#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// An X server of the test's own (Xvfb on a display it picks itself), for the tests that open real
// windows of other programs. `display` is empty when Xvfb could not be started.
class PrivateDisplay final {
public:
    explicit PrivateDisplay(const QString& size = QStringLiteral("800x600x24"))
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), size});
        if (!server_.waitForStarted())
            return;
        QByteArray number;
        while (!number.endsWith('\n') && server_.waitForReadyRead(30000))
            number += server_.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~PrivateDisplay()
    {
        server_.terminate();
        server_.waitForFinished();
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    QString display;

private:
    QProcess server_;
};
