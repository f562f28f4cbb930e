#pragma once

#include "db/PgConnection.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <vector>

// The median of a benchmark's timings (the upper one of an even count); 0 when there are none.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Connects as every benchmark does, to the cluster scripts/bench.sh started: host, user and password
// from its environment, the database named here or PGDATABASE.
inline void ConnectAsBench(PgConnection& connection,
                           const QString& database = qEnvironmentVariable("PGDATABASE"),
                           const QString& host = qEnvironmentVariable("PGHOST"))
{
    connection.setHostName(host);
    connection.setUserName(qEnvironmentVariable("PGUSER"));
    connection.setPassword(qEnvironmentVariable("TOVALIN_TEST_PASSWORD"));
    connection.setDatabaseName(database);
    connection.open();
}

// The schema sizes (tables) given from argument `first` on, or those scripts/bench.sh makes.
inline std::vector<int> TableCounts(int argc, char** argv, int first)
{
    std::vector<int> sizes;
    for (int i = first; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 1000, 5000};
    return sizes;
}
