/*
 * Ties both queries to one connection and clears QGeneral's index from its beforeOpen hook.
 */
#include "db/UDMdb.h"

TDMdb::TDMdb()
    : SQLTransaction1(DBConnection.transaction()), QGeneral(DBConnection), SQLAny(DBConnection),
      DSGeneral(QGeneral)
{
    QGeneral.beforeOpen = [this] { QGeneralBeforeOpen(); };
}

void TDMdb::QGeneralBeforeOpen()
{
    QGeneral.clearIndex();
}
