#pragma once

class Interaction;
class PgConnection;

// The one check that a command needing the server makes first: whether the connection is open. When
// it is not, the plain message box says "There is no connection..." and the command stops.
bool ConnectedOrSay(const PgConnection& connection, Interaction& interaction);
