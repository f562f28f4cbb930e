#pragma once

#include <libpq-fe.h>

#include <memory>

// One request to cancel the statement that runs on a connection. libpq's PQcancel returns only once
// the server has taken the request, which a suspended server never does; so the request goes out from
// a thread of its own, and the window goes on meanwhile. The connection sends nothing more until the
// request is through, so that a cancel arriving late finds the session idle (the server then ignores
// it) and can never hit the statement after.
class CancelRequest final {
public:
    // Sends the request for the statement running on `conn`.
    explicit CancelRequest(PGconn* conn);
    // A request still on its way is left to finish by itself.
    ~CancelRequest();
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    bool finished() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
