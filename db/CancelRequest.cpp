#include "db/CancelRequest.h"

#include "db/PgHandles.h"

#include <atomic>
#include <thread>

struct CancelRequest::State {
    std::atomic<bool> finished{false};
};

CancelRequest::CancelRequest(PGconn* conn) : state_(std::make_shared<State>())
{
    PgCancelHandle request(PQgetCancel(conn));
    if (!request) {
        state_->finished = true;
        return;
    }
    // The thread owns the request and a share of the state, so either side may finish first.
    std::thread([request = std::move(request), state = state_] {
        char message[256];
        PQcancel(request.get(), message, int(sizeof message));
        state->finished = true;
    }).detach();
}

CancelRequest::~CancelRequest() = default;

bool CancelRequest::finished() const
{
    return state_->finished;
}
