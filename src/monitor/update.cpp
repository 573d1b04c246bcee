#include "feed/batch.hpp"
#include "monitor/keys.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor {

std::pair<model, tui::Cmd> model::Update(tui::Msg msg) && {
    tui::Cmd cmd;
    if (const auto* batch = std::any_cast<feed::eventBatchMsg>(&msg)) {
        // One by one, in order, as if each had come alone; each leaves its
        // message's room to the reader for the next batch.
        for (feed::eventMsg& e : batch->events()) intake(e, true);
    } else if (auto* e = std::any_cast<feed::eventMsg>(&msg)) {
        intake(*e, false);
    } else if (const auto* size = std::any_cast<tui::WindowSizeMsg>(&msg)) {
        width = size->width;
        height = size->height;
    } else if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
        cmd = handleKey(*this, key->name);
    } else if (auto* failed = std::any_cast<feed::errMsg>(&msg)) {
        err = std::move(failed->err);
    } else if (std::any_cast<feed::tickMsg>(&msg)) {
        // The header's uptime and rate move only when something redraws.
        cmd = feed::tick();
    } else if (std::any_cast<feed::connectedMsg>(&msg)) {
        connected = true;
        connectedAt = clock.steady();
    } else if (const auto* lost = std::any_cast<feed::disconnectedMsg>(&msg)) {
        // A connection that a newer connect has replaced can still be lost
        // on its own before that connect cancels it: its loss is old news,
        // or every replaced connection would start a reconnect cycle of its
        // own beside the current one.
        if (lost->connection == currentConnect) {
            connected = false;
            err = feed::lostConnectionError;
            cmd = feed::reconnectLater(currentConnect);
        }
    } else if (const auto* wait = std::any_cast<feed::reconnectMsg>(&msg)) {
        // A connect since the loss (the key z) has already opened what this
        // wait would open.
        if (wait->connection == currentConnect) {
            err.reset();
            cmd = connectAnew();
        }
    }
    return {std::move(*this), std::move(cmd)};
}

}  // namespace tarnel::monitor
