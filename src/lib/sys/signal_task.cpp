#include "lib/sys/signal_task.hpp"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <system_error>
#include <thread>

#include "lib/sys/write.hpp"

namespace tarnel::sys {

std::string startSignalTask(std::shared_ptr<context::Context> ctx) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    try {
        std::thread([set, ctx = std::move(ctx)] {
            bool cancelled = false;
            for (;;) {
                int signo = 0;
                if (sigwait(&set, &signo) != 0) continue;
                if (!cancelled) {
                    ctx->cancel();
                    cancelled = true;
                    // A reader that stopped reading must not keep the program
                    // alive: the line being written is abandoned.
                    wakeWriter();
                }
            }
        }).detach();
    } catch (const std::system_error& e) {
        // With the signals blocked and nobody to take them, the program could
        // not be stopped: better not to start.
        return std::string("cannot watch for signals: ") + e.what();
    }
    return {};
}

}  // namespace tarnel::sys
