// The CSV export against a small strict reader: whatever the names and values, the file reads back
// into the same column names and values (NULL as the empty value), and nothing but an enclosed value
// holds a separator, a quote or a line break.
#include "FuzzCheck.h"

#include "db/PgHandles.h"
#include "db/RowStore.h"
#include "workbench/CsvWriter.h"

#include <QBuffer>
#include <QList>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using Record = QList<QByteArray>;

// Reads ";"-separated records, each ended by CR LF. An enclosed field starts with a double quote and
// doubles the quotes inside; a bare field holds no quote, ";", CR or LF. Nothing else is accepted.
std::optional<QList<Record>> ReadCsv(const QByteArray& text)
{
    QList<Record> records;
    qsizetype at = 0;
    while (at < text.size()) {
        Record record;
        for (;;) {
            QByteArray field;
            if (at < text.size() && text[at] == '"') {
                for (++at;; ++at) {
                    if (at >= text.size())
                        return std::nullopt;
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    field += text[at];
                }
            } else {
                while (at < text.size() && text[at] != ';' && text[at] != '\r') {
                    if (text[at] == '"' || text[at] == '\n')
                        return std::nullopt;
                    field += text[at++];
                }
            }
            record.append(field);
            if (at < text.size() && text[at] == ';') {
                ++at;
                continue;
            }
            if (text.mid(at, 2) != "\r\n")
                return std::nullopt;
            at += 2;
            break;
        }
        records.append(record);
    }
    return records;
}

// Text-like and other types, as a result may carry them.
constexpr std::array<Oid, 8> kTypes = {25, 1043, 1042, 114, 23, 1700, 16, 1184};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int columns = input.ConsumeIntegralInRange(1, 4);
    const int rows = input.ConsumeIntegralInRange(0, 4);

    PgResultHandle result = AdoptResult(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
    std::vector<std::string> names;
    std::vector<PGresAttDesc> attributes;
    for (int column = 0; column < columns; ++column) {
        std::string name = input.ConsumeRandomLengthString(16);
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end()); // a C string
        names.push_back(name);
    }
    for (int column = 0; column < columns; ++column)
        attributes.push_back({names[column].data(), 0, 0, 0,
                              kTypes[input.ConsumeIntegralInRange<std::size_t>(0, kTypes.size() - 1)], -1,
                              -1});
    if (!PQsetResultAttrs(result.get(), columns, attributes.data()))
        FuzzFailure("PQsetResultAttrs", {});
    QList<Record> expected;
    Record header;
    for (const std::string& name : names)
        header.append(QByteArray::fromStdString(name));
    expected.append(header);
    for (int row = 0; row < rows; ++row) {
        Record record;
        for (int column = 0; column < columns; ++column) {
            const bool null = input.ConsumeBool();
            std::string value = null ? std::string() : input.ConsumeRandomLengthString(24);
            if (!PQsetvalue(result.get(), row, column, null ? nullptr : value.data(),
                            null ? -1 : int(value.size())))
                FuzzFailure("PQsetvalue", {});
            record.append(QByteArray::fromStdString(value));
        }
        expected.append(record);
    }

    // The export writes from the program's own row store, filled from the result as the server's rows
    // arrive.
    RowStore store;
    store.setColumns(result.get());
    store.appendRows(result.get());
    store.finish();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    CsvWriter writer(file);
    writer.writeHeader(store);
    for (int row = 0; row < store.rowCount(); ++row)
        writer.writeRow(store, row);
    writer.finish();

    const std::optional<QList<Record>> read = ReadCsv(file.data());
    FUZZ_CHECK(read.has_value(), QStringLiteral("not CSV: %1").arg(Shown(file.data())));
    FUZZ_CHECK(*read == expected,
               QStringLiteral("the file %1 reads back differently").arg(Shown(file.data())));
    return 0;
}
