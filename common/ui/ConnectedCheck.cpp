/*
 * Turns the connection's state into a yes or no, telling the user on a no.
 */
#include "common/ui/ConnectedCheck.h"

#include "common/Interaction.h"
#include "db/PgConnection.h"

bool ConnectedOrSay(const PgConnection& connection, Interaction& interaction)
{
    if (connection.connected())
        return true;
    interaction.message(QStringLiteral("There is no connection..."));
    return false;
}
