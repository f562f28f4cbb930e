#pragma once

#include "db/PgConnection.h"
#include "db/PgQuery.h"
#include "db/ResultTableModel.h"
#include "db/ServerTalk.h"

// The program's only database objects: one connection with its one transaction, the result query
// that the grid shows, the auxiliary query of the catalog lookups, and the data source of the grid.
class TDMdb final {
public:
    TDMdb();
    TDMdb(const TDMdb&) = delete;
    TDMdb& operator=(const TDMdb&) = delete;

    // Discards the client-side order of the previous result before the next one opens: its
    // columns may differ.
    void QGeneralBeforeOpen();

    PgConnection DBConnection;
    PgTransaction& SQLTransaction1;
    PgQuery QGeneral;
    PgQuery SQLAny;
    ResultTableModel DSGeneral;
    // Asked by every command that sends a statement.
    ServerTalk serverTalk;
};
