// One completion rebuild on a database with 2,000 tables: the column listing asked table by table
// (one exchange per table) against all tables in one exchange. Needs the server of the test command:
//   source <cluster>/env && build/bench/bench_completion
#include "db/PgConnection.h"
#include "schema/ColumnCache.h"
#include "support/TestDatabase.h"
#include "workbench/CompletionList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int tables = argc > 1 ? std::atoi(argv[1]) : 2000;
    TestDatabase db(QStringLiteral("benchcompletion"));
    db.exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP "
                           "EXECUTE format('CREATE TABLE table_%s(id int, name text, qty int, price numeric, "
                           "note text)', i); "
                           "END LOOP; END $$")
                .arg(tables));
    PgConnection connection;
    db.connect(connection);
    const QStringList names = connection.tableNames();
    ColumnCache cache(connection);

    auto rebuild = [&](const std::function<QStringList(int)>& columnsOf) {
        QStringList entries;
        FillCompletionList(QStringLiteral("tab"), names, columnsOf, {}, {}, {}, entries);
        return entries;
    };
    const int rounds = 5;
    QElapsedTimer timer;
    timer.start();
    QStringList perTable;
    for (int i = 0; i < rounds; ++i)
        perTable = rebuild([&](int table) { return connection.columnNames(names[table]); });
    const double perTableMs = double(timer.elapsed()) / rounds;

    timer.restart();
    QStringList batched;
    for (int i = 0; i < rounds; ++i) {
        std::vector<QStringList> columns;
        bool fetched = false;
        batched = rebuild([&](int table) {
            if (!fetched) {
                columns = cache.columnNamesOfEach(names);
                fetched = true;
            }
            return columns[table];
        });
    }
    const double batchedMs = double(timer.elapsed()) / rounds;

    std::printf("tables: %lld, entries per rebuild: %lld, same entries: %s\n", qlonglong(names.size()),
                qlonglong(batched.size()), perTable == batched ? "yes" : "NO");
    std::printf("one rebuild, listing per table : %8.1f ms\n", perTableMs);
    std::printf("one rebuild, one listing       : %8.1f ms\n", batchedMs);
    return perTable == batched ? 0 : 1;
}
