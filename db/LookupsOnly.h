#pragma once

class PgConnection;

// The program's own lookups (a refresh of the tree): when the session was in no transaction before
// them, the one their BEGIN opened is ended again once they are done, by a rollback (lookups change
// nothing), so that a session where only lookups ran is left idle, never idle in a transaction, where
// idle_in_transaction_session_timeout would end it. Inside the user's pending work they run in that
// transaction, as before, and see its uncommitted objects.
class LookupsOnly final {
public:
    explicit LookupsOnly(PgConnection& connection);
    ~LookupsOnly();
    LookupsOnly(const LookupsOnly&) = delete;
    LookupsOnly& operator=(const LookupsOnly&) = delete;

private:
    PgConnection& connection_;
    bool inTransactionBefore_;
};
