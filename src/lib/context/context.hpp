#pragma once
// Cancellable contexts with deadlines. Cancelling a context (or reaching its
// deadline) makes every pending operation that waits on it fail at once; a
// context derived from another is done when its parent is.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnel::context {

class Context {
public:
    using Clock = std::chrono::steady_clock;

    // The root context: never cancelled, no deadline.
    static std::shared_ptr<Context> background();

    // A child that is done when cancelled, when the parent is done, or (for
    // withDeadline) when the deadline passes.
    static std::shared_ptr<Context> withCancel(const std::shared_ptr<Context>& parent);
    static std::shared_ptr<Context> withDeadline(const std::shared_ptr<Context>& parent, Clock::time_point deadline);

    // Thread-safe; calling it again has no further effect. Also releases the
    // context's link to its parent.
    void cancel();

    bool done() const;
    // "context canceled" or "context deadline exceeded" once done, else empty.
    std::string error() const;
    // The earliest deadline of this context and its ancestors.
    std::optional<Clock::time_point> deadline() const;

    // Runs fn (on the cancelling thread) once the context is cancelled, at
    // once when it already is. The returned id removes it again. Callbacks
    // must be quick and must not call back into this context. Deadlines are
    // not announced here: a waiter arms its own timer from deadline().
    std::uint64_t onCancel(std::function<void()> fn);
    void removeOnCancel(std::uint64_t id);

    ~Context();

private:
    struct State;
    Context();
    std::shared_ptr<State> state_;
};

}  // namespace tarnel::context
