/*
 * Derives the transcript's rows from the pane's state at each layout and hands them to the log,
 * which compares them with the rows it had. Head rows come first, then the turns as a count, then
 * the state of the run, approvals, a notice and the outgoing messages. The keys built here name
 * turns by index or by client message id, and new turns get their arrival time under them.
 */
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "chat/log.h"
#include "main/velmora.h"

std::string Velmora::key_prefix(const ui::Context<Velmora>& cx) const {
    return std::to_string(cx.entity_id()) + "." + std::to_string(key_token);
}

// With prefix "7.2", a sent message with client id "ab" gives "7.2.send.ab"; at index 4 other
// messages give "7.2.u4" and other turns "7.2.4".
std::string Velmora::turn_token(const std::string& prefix, const std::vector<api::Turn>& turns,
                                std::size_t index) {
    const api::Turn& turn = turns.at(index);
    if (const api::Turn::You* you = turn.you()) {
        // A message this program sent keeps the key its outgoing bubble had.
        if (you->client_message_id && !you->from)
            return prefix + ".send." + *you->client_message_id;
        return prefix + ".u" + std::to_string(index);
    }
    return prefix + "." + std::to_string(index);
}

namespace {

chat::Row row_of(chat::Row::Kind kind) {
    chat::Row row;
    row.kind = std::move(kind);
    return row;
}

}  // namespace

ui::ListState Velmora::lay_log(ui::Context<Velmora>& cx) {
    std::vector<chat::Row> pending;
    if (const std::optional<workspace::Address> here = shown_address()) {
        if (const workspace::Queue* queue = workspace.queue(*here)) {
            pending.reserve(1 + queue->waiting.size());
            pending.push_back(row_of(chat::Pending{queue->head.id}));
            for (const workspace::Delivery& d : queue->waiting)
                pending.push_back(row_of(chat::Pending{d.id}));
        }
    }

    chat::Rows rows;
    if (turns.empty() && connecting) {
        rows.head.push_back(row_of(chat::Loading{}));
    } else if (turns.empty() && pending.empty() && following.idle() && !notice && !offline) {
        rows.head.push_back(row_of(chat::Intro{}));
    }
    if (!thread && workspace.fresh == 0) rows.head.push_back(row_of(chat::Start{}));

    // With 5 turns, a fold index of 4 hides the last turn and leaves 4, while 5 means no
    // continuation and keeps them all.
    std::size_t shown = turns.size();
    const state::Following::Run* run = following.run();
    // A reply still being written is drawn by the live row, as the continuation of its steps.
    if (run && chat::Live::fold_index(run->steps, turns) + 1 == turns.size()) --shown;
    rows.turns = shown;

    if (run) {
        rows.tail.push_back(row_of(chat::Live{}));
    } else if (following.lost() && !offline) {
        rows.tail.push_back(row_of(chat::Lost{}));
    }
    if (waiting) rows.tail.push_back(row_of(chat::Waiting{}));
    if (agent && thread) {
        for (const api::Approval& a : inbox.approvals)
            if (a.agent == *agent && a.thread == *thread)
                rows.tail.push_back(row_of(chat::Approval{a.uri}));
    }
    if (notice) rows.tail.push_back(row_of(chat::Notice{}));
    rows.tail.insert(rows.tail.end(), std::make_move_iterator(pending.begin()),
                     std::make_move_iterator(pending.end()));

    // Stamped even when out of view, so a turn scrolled to later does not slide in. An earlier
    // time stays, so laying out again does not restart a slide.
    if (arrival_baseline < shown) {
        const std::string prefix = key_prefix(cx);
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t j = arrival_baseline; j < shown; ++j)
            log.arrivals->try_emplace(turn_token(prefix, turns, j), now);
    }

    // A waiting scroll is held back until there are turns to scroll among.
    log.lay(std::move(rows), !turns.empty() && !connecting);
    return log.list;
}
