#include "lib/sys/signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "lib/sys/write.hpp"

namespace tarnel::sys {

void startSignalTask(std::shared_ptr<context::Context> ctx) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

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
}

}  // namespace tarnel::sys
