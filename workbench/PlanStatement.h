#pragma once

#include <QString>

class PgConnection;

// Explain shows the planner's estimates only; Explain analyze runs the statement to measure it.
enum class PlanRun { Estimate, Analyse };
// The tree reads the server's JSON; the text form is the one people paste into a mail or a ticket.
enum class PlanFormat { Json, Text };

// EXPLAIN (FORMAT JSON, VERBOSE, COSTS[, ANALYZE, BUFFERS, TIMING]) statement, of the statement with
// the blanks and semicolons after it trimmed away.
QString ExplainStatement(const QString& statement, PlanRun run, PlanFormat format);

// The window's title: the statement's first line that holds more than blanks, shortened when long.
QString PlanTitle(const QString& statement);

// What the messages pane says after a plan, whatever it did: a savepoint took it all back.
QString PlanUndoneNote();

// Asks the server for the plan inside a savepoint of the open transaction that is rolled back
// afterwards, so that an analysed INSERT, UPDATE or DELETE changes nothing and a failure leaves the
// transaction and the work pending in it as they were. One statement at most reaches the server. The
// answer's lines, joined by line feeds. Raises DbError with the server's text.
QString FetchPlan(PgConnection& connection, const QString& statement, PlanRun run, PlanFormat format);
