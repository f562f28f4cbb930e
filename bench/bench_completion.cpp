// One completion rebuild on a database with 2,000 tables: the column listing asked table by table
// (one exchange per table) against all tables in one exchange, and the rebuild of a key press, from the
// cached columns and their kept "table.column" texts. Needs the server of the test command:
//   source <cluster>/env && build/bench/bench_completion
#include "db/PgConnection.h"
#include "schema/ColumnCache.h"
#include "support/TestDatabase.h"
#include "workbench/CompletionList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

// The three ways of filling the list run one after another over the same table names, and the last
// list of each is kept. If the lists differ the program returns 1, so a fast but wrong listing
// fails the run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int tables = argc > 1 ? std::atoi(argv[1]) : 2000;
    TestDatabase db(QStringLiteral("benchcompletion"));
    // arg() replaces only %1; the %s is left for the server's format(), which numbers the tables.
    db.exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP "
                           "EXECUTE format('CREATE TABLE table_%s(id int, name text, qty int, price numeric, "
                           "note text)', i); "
                           "END LOOP; END $$")
                .arg(tables));
    PgConnection connection;
    db.connect(connection);
    const QStringList names = connection.tableNames();
    ColumnCache cache(connection);

    auto rebuild = [&](const std::function<QStringList(int)>& qualifiedColumnsOf) {
        QStringList entries;
        FillCompletionList(QStringLiteral("tab"), names, qualifiedColumnsOf, {}, {}, {}, entries);
        return entries;
    };
    const int rounds = 5;
    QElapsedTimer timer;
    timer.start();
    QStringList perTable;
    // Every table the fill asks about costs an exchange of its own here, so the time grows with
    // the table count.
    for (int i = 0; i < rounds; ++i)
        perTable = rebuild([&](int table) {
            return QualifiedColumnNames(names[table], connection.columnNames(names[table]));
        });
    const double perTableMs = double(timer.elapsed()) / rounds;

    QualifiedColumnTexts texts;
    auto fromCache = [&] {
        // Starts null for each rebuild, so the cache is asked at the first table and the pointer
        // serves the rest. It also never outlives the reset of the texts between rounds.
        const std::vector<QStringList>* qualified = nullptr;
        return rebuild([&](int table) {
            if (!qualified)
                qualified = &texts.of(names, cache.columnNamesOfEach(names));
            return (*qualified)[std::size_t(table)];
        });
    };
    timer.restart();
    QStringList batched;
    for (int i = 0; i < rounds; ++i) {
        // Cached columns and built texts are both dropped, so each round pays for the listing and
        // the text building again.
        cache.forget();
        texts = QualifiedColumnTexts();
        batched = fromCache();
    }
    const double batchedMs = double(timer.elapsed()) / rounds;

    const int keys = 50;
    // Nothing is forgotten from here on: the last round above left the cache and texts filled, so
    // the first key is no dearer than the others.
    timer.restart();
    QStringList kept;
    for (int i = 0; i < keys; ++i)
        kept = fromCache();
    // Nanoseconds, because whole milliseconds spread over 50 keys would move the result in steps
    // of 0.02 ms.
    const double keptMs = double(timer.nsecsElapsed()) / 1e6 / keys;

    const bool same = perTable == batched && batched == kept;
    std::printf("tables: %lld, entries per rebuild: %lld, same entries: %s\n", qlonglong(names.size()),
                qlonglong(batched.size()), same ? "yes" : "NO");
    std::printf("one rebuild, listing per table : %8.1f ms\n", perTableMs);
    std::printf("one rebuild, one listing       : %8.1f ms\n", batchedMs);
    std::printf("one rebuild, from the cache    : %8.2f ms\n", keptMs);
    return same ? 0 : 1;
}
