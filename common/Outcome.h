#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why something did not work, as the user reads it. The server's SQLSTATE comes along when the server
// refused, so a caller can tell a lost connection or a cancel from any other refusal without reading
// the text.
struct Failure {
    QString text;
    QString sqlState;
    // Stopped at the user's request (Escape, Stop), not refused.
    bool cancelled = false;
};

// What a call that may fail returns: its value, or the Failure. Never an empty text that secretly
// means success, never an out-parameter beside an optional.
template <typename T = void> class [[nodiscard]] Outcome final {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<1>(state_); }
    // The failure's text, empty on success: for the places that show either a success text or this.
    QString failureText() const { return ok() ? QString() : failure().text; }

private:
    std::variant<T, Failure> state_;
};

template <> class [[nodiscard]] Outcome<void> final {
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    const Failure& failure() const { return *failure_; }
    QString failureText() const { return ok() ? QString() : failure_->text; }

private:
    std::optional<Failure> failure_;
};

// A failure of the program's own making, with no server behind it.
inline Failure Failed(const QString& text)
{
    return Failure{text, QString(), false};
}
