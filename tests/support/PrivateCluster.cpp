/*
 * Runs a throwaway PostgreSQL server through a shell script and points the process environment at
 * it for a while. Construction starts the server, then reads the connection settings the script
 * left in the env file; later starts hand the same port back to the script. A script failure ends
 * the test process through qFatal, so callers have no error to check.
 */
#include "support/PrivateCluster.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>

PrivateCluster::PrivateCluster(const QString& serverOptions) : options_(serverOptions)
{
    if (!dir_.isValid())
        qFatal("no folder for a private cluster");
    start();
    QFile env(dir_.filePath(QStringLiteral("env")));
    if (!env.open(QIODevice::ReadOnly))
        qFatal("the private cluster wrote no env file");
    // Lines of the form: export NAME=value
    while (!env.atEnd()) {
        const QString line = QString::fromUtf8(env.readLine()).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!line.startsWith(QLatin1String("export ")) || equals < 0)
            continue;
        // 7 is the length of "export ": in "export PGPORT=5433" the first "=" is at 13, so the
        // name is the 6 characters from 7. The value may itself hold "=".
        const QString name = line.mid(7, equals - 7), value = line.mid(equals + 1);
        if (name == QLatin1String("PGHOST"))
            host_ = value;
        else if (name == QLatin1String("PGPORT"))
            port_ = value;
        else if (name == QLatin1String("PGUSER"))
            user_ = value;
        else if (name == QLatin1String("TOVALIN_TEST_PASSWORD"))
            password_ = value;
    }
}

PrivateCluster::~PrivateCluster()
{
    // Members are destroyed after this body, so the server is told to stop before dir_ removes its
    // folder.
    stop();
}

void PrivateCluster::run(const QString& command)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVALIN_CLUSTER_OPTIONS"), options_);
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{qEnvironmentVariable("TOVALIN_SOURCE_DIR") +
                              QStringLiteral("/scripts/pg-cluster.sh"),
                          command, dir_.path()};
    // On the first start port_ is still empty, as the env file is read only afterwards.
    if (command == QLatin1String("start") && !port_.isEmpty())
        arguments.append(port_);
    script.start(QStringLiteral("bash"), arguments);
    // Waits up to ten minutes; the merged channels put the script's error output into the message.
    if (!script.waitForFinished(600000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        qFatal("pg-cluster.sh %s failed: %s", qPrintable(command), script.readAll().constData());
}

void PrivateCluster::start()
{
    if (running_)
        return;
    run(QStringLiteral("start"));
    running_ = true;
}

void PrivateCluster::stop()
{
    run(QStringLiteral("stop"));
    running_ = false;
}

void PrivateCluster::crash()
{
    run(QStringLiteral("crash"));
    running_ = false;
}

QString PrivateCluster::logPath() const
{
    return dir_.filePath(QStringLiteral("data/server.log"));
}

QString PrivateCluster::passFile() const
{
    return dir_.filePath(QStringLiteral("pgpass"));
}

QByteArray PrivateCluster::log() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ClusterScope::ClusterScope(const PrivateCluster& cluster)
    : port_(qgetenv("PGPORT")), password_(qgetenv("TOVALIN_TEST_PASSWORD")), passFile_(qgetenv("PGPASSFILE"))
{
    // The initialiser list has already saved the old values, so nested scopes must end in reverse
    // order.
    qputenv("PGPORT", cluster.port().toUtf8());
    qputenv("TOVALIN_TEST_PASSWORD", cluster.password().toUtf8());
    qputenv("PGPASSFILE", QFile::encodeName(cluster.passFile()));
}

ClusterScope::~ClusterScope()
{
    qputenv("PGPORT", port_);
    qputenv("TOVALIN_TEST_PASSWORD", password_);
    qputenv("PGPASSFILE", passFile_);
}
