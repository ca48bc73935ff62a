/*
 * Runs work on the background executor with its own copy of the client, then resumes in a
 * foreground task that hands the result to the pane. The stamp captured when asking must still
 * match, or done is never called. load_page builds on ask: it also compares agent and page, and
 * sends a failure to fail so that store receives only values.
 */
#pragma once

// The pane's request runner. Included by main/velmora.h: the templates need the whole pane.

#include <type_traits>
#include <utility>

template <class Work, class Done>
void Velmora::ask(ui::Context<Velmora>& cx, Work work, Done done) {
    // Without a client neither work nor done runs, and the caller gets no signal.
    if (!client) return;
    using R = std::invoke_result_t<Work&, const api::Client&>;
    ui::Task<R> background = cx.background_executor().spawn(
        [work = std::move(work), copy = *client]() mutable -> R { return work(copy); });
    cx.spawn([background = std::move(background), done = std::move(done), stamp = stamp](
                 ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
          R result = co_await background;
          // A pane that is gone, or signed out since, drops the answer, failures included.
          self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
              if (pane.stamp == stamp) done(pane, std::move(result), pcx);
          });
      }).detach();
}

template <class Work, class Store>
void Velmora::load_page(ui::Context<Velmora>& cx, Work work, Store store) {
    const std::optional<std::string> asked_agent = agent;
    const View asked_page = page;
    ask(
        cx,
        [work = std::move(work), id = asked_agent.value_or("")](const api::Client& c) mutable {
            return work(c, id);
        },
        [store = std::move(store), asked_agent, asked_page](Velmora& pane, auto result,
                                                            ui::Context<Velmora>& pcx) mutable {
            // Values are compared, not visits: leaving and returning before the answer arrives
            // still lets it through.
            if (pane.agent != asked_agent || pane.page != asked_page) return;
            if (!result) return pane.fail(std::move(result).error(), pcx);
            store(pane, std::move(*result));
            pcx.notify();
        });
}
