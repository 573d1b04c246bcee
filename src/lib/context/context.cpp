#include "lib/context/context.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarnel::context {

namespace {
constexpr const char* canceledText = "context canceled";
constexpr const char* deadlineText = "context deadline exceeded";
}  // namespace

// Callbacks run outside the lock, on the cancelling thread. removeOnCancel
// waits while another thread is running them, so once it returns the removed
// callback is neither running nor going to run: the owner may free what it
// captured.
struct Context::State {
    std::mutex mu;
    std::condition_variable idle;
    std::atomic<bool> cancelled{false};
    std::string reason;                         // set under mu before `cancelled`
    std::optional<Clock::time_point> deadline;  // fixed at creation
    bool cancellable = true;                    // false for background()

    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    bool running = false;
    std::thread::id runner;

    std::shared_ptr<State> parent;  // kept until cancelled, to unlink from it
    std::uint64_t parentLink = 0;

    bool deadlinePassed() const { return deadline && Clock::now() >= *deadline; }

    void cancel(const char* why) {
        std::vector<std::pair<std::uint64_t, std::function<void()>>> run;
        std::shared_ptr<State> from;
        std::uint64_t link = 0;
        {
            std::lock_guard lock(mu);
            if (!cancellable || cancelled.load(std::memory_order_relaxed)) return;
            reason = deadlinePassed() ? deadlineText : why;
            cancelled.store(true, std::memory_order_release);
            run.swap(callbacks);
            running = true;
            runner = std::this_thread::get_id();
            from = std::move(parent);
            link = parentLink;
        }
        for (auto& entry : run) entry.second();
        {
            std::lock_guard lock(mu);
            running = false;
        }
        idle.notify_all();
        if (from) from->remove(link);
    }

    std::uint64_t add(std::function<void()> fn) {
        {
            std::lock_guard lock(mu);
            if (!cancellable) return 0;
            if (!cancelled.load(std::memory_order_relaxed)) {
                std::uint64_t id = nextId++;
                callbacks.emplace_back(id, std::move(fn));
                return id;
            }
        }
        fn();
        return 0;
    }

    void remove(std::uint64_t id) {
        if (id == 0) return;
        std::unique_lock lock(mu);
        auto it =
            std::find_if(callbacks.begin(), callbacks.end(), [id](const auto& entry) { return entry.first == id; });
        if (it != callbacks.end()) {
            callbacks.erase(it);
            return;
        }
        // Already taken by a cancel: wait until it has run (unless this very
        // thread is the one running the callbacks).
        idle.wait(lock, [&] { return !running || runner == std::this_thread::get_id(); });
    }

    std::string error() {
        if (cancelled.load(std::memory_order_acquire)) {
            std::lock_guard lock(mu);
            return reason;
        }
        return deadlinePassed() ? deadlineText : "";
    }
};

Context::Context() : state_(std::make_shared<State>()) {}

Context::~Context() {
    std::shared_ptr<State> from;
    std::uint64_t link = 0;
    {
        std::lock_guard lock(state_->mu);
        from = std::move(state_->parent);
        link = state_->parentLink;
    }
    if (from) from->remove(link);
}

std::shared_ptr<Context> Context::background() {
    static const std::shared_ptr<Context> root = [] {
        std::shared_ptr<Context> ctx(new Context());
        ctx->state_->cancellable = false;
        return ctx;
    }();
    return root;
}

std::shared_ptr<Context> Context::withCancel(const std::shared_ptr<Context>& parent) {
    return withDeadline(parent, Clock::time_point::max());
}

std::shared_ptr<Context> Context::withDeadline(const std::shared_ptr<Context>& parent, Clock::time_point deadline) {
    std::shared_ptr<Context> child(new Context());
    const auto& up = parent->state_;
    auto& state = child->state_;
    // The deadline is fixed before the child is linked: from then on a
    // cancelling thread may read it.
    state->deadline = up->deadline;
    if (deadline != Clock::time_point::max() && (!state->deadline || deadline < *state->deadline)) {
        state->deadline = deadline;
    }
    if (!up->cancellable) return child;

    // The link holds the child weakly: a forgotten child costs its parent one
    // entry until the child is cancelled or destroyed.
    std::weak_ptr<State> weak = state;
    std::uint64_t link = up->add([weak, up = up.get()] {
        if (auto s = weak.lock()) {
            std::string why;
            {
                std::lock_guard lock(up->mu);
                why = up->reason;
            }
            s->cancel(why == deadlineText ? deadlineText : canceledText);
        }
    });
    std::lock_guard lock(state->mu);
    if (link != 0 && !state->cancelled.load(std::memory_order_relaxed)) {
        state->parent = up;
        state->parentLink = link;
    }
    return child;
}

void Context::cancel() { state_->cancel(canceledText); }

bool Context::done() const { return state_->cancelled.load(std::memory_order_acquire) || state_->deadlinePassed(); }

std::string Context::error() const { return state_->error(); }

std::optional<Context::Clock::time_point> Context::deadline() const { return state_->deadline; }

std::uint64_t Context::onCancel(std::function<void()> fn) { return state_->add(std::move(fn)); }

void Context::removeOnCancel(std::uint64_t id) { state_->remove(id); }

}  // namespace tarnel::context
