#pragma once

#include <optional>

// "The program is talking to the server": from a command's first statement to its last report (a run
// with its report, a refresh, a tree command, a commit, connecting). Window events run between those
// steps, and a box in the middle takes clicks, so another command could otherwise send its statement
// into the middle of the first one's. Every command that sends a statement asks first: while a talk is
// under way it does nothing, as a second Run does.
class ServerTalk final {
public:
    class Hold final {
    public:
        explicit Hold(ServerTalk& talk) : talk_(&talk) { ++talk_->depth_; }
        Hold(Hold&& other) noexcept : talk_(other.talk_) { other.talk_ = nullptr; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold()
        {
            if (talk_)
                --talk_->depth_;
        }

    private:
        ServerTalk* talk_;
    };

    bool underWay() const { return depth_ > 0; }
    // For a command the user starts: nothing while another talk is under way.
    [[nodiscard]] std::optional<Hold> begin()
    {
        if (underWay())
            return std::nullopt;
        return std::optional<Hold>(std::in_place, *this);
    }
    // For a step of a command that already talks (the statement of a tree command, the refresh after
    // connecting): it joins that talk.
    [[nodiscard]] Hold join() { return Hold(*this); }

private:
    int depth_ = 0;
};
