/*
 * Opens one job in Kiln from a click in the jobs menu. `open_kiln` marks the job as opening, asks
 * the service for a session name, then finds the session with `prepare`, selects its window and
 * activates Kiln. The blocking steps run on the background executor; in between, the pane is
 * reached through a weak handle and the conditions are checked again, because account, page, menu
 * or front window may have changed. If Kiln isn't brought forward, the session name or the failure
 * becomes the job's outcome.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "kiln/bridge.h"
#include "main/velmora.h"
#include "ui/window.h"

namespace {

// The window of this application that is active now, if any.
std::optional<ui::WindowId> active_window(ui::App& app) {
    for (ui::Window* window : app.windows())
        if (window->is_active()) return ui::App::window_id_of(*window);
    return std::nullopt;
}

}  // namespace

void Velmora::open_kiln(const std::string& id, ui::Window&, ui::Context<Velmora>& cx) {
    if (!client || !agent || !thread) return;
    if (page != View::Threads || !kiln.menu || kiln.opening) return;
    const auto listed = std::find_if(kiln.jobs.begin(), kiln.jobs.end(),
                                     [&](const api::KilnJob& j) { return j.job == id; });
    if (listed == kiln.jobs.end()) return;
    // Copied, since an `update` during the request may replace the list that `listed` points into.
    const api::KilnJob job = *listed;
    kiln.opening = job.job;
    kiln.outcome.reset();
    cx.notify();

    const std::uint64_t asked_stamp = stamp, asked_token = key_token;
    // Taken before the request, so a switch to another window while it runs counts as a change and
    // Kiln stays back.
    const std::optional<ui::WindowId> noted = active_window(cx);
    auto asked =
        cx.background_executor().spawn([copy = *client, agent = *agent, thread = *thread, job] {
            return copy.open_kiln(agent, thread, job);
        });
    cx.spawn([asked = std::move(asked), job, asked_stamp, asked_token, noted](
                 ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
          api::Result<std::string> session = co_await asked;
          std::optional<kiln_mac::Target> target;
          if (session) {
              // Named, not temporaries in the awaited expression: the compiler mishandles those.
              auto prepare = [name = *session, id = job.job] {
                  return kiln_mac::prepare(name, id);
              };
              ui::Task<std::optional<kiln_mac::Target>> prepared =
                  app.background_executor().spawn(std::move(prepare));
              target = co_await prepared;
          }
          if (target) {
              // Kiln is driven only while the pane still shows this job's menu, this window is
              // still in front and the target's process is Kiln's.
              bool go = false;
              const bool alive = self.update(app, [&](Velmora& p, ui::Context<Velmora>& c) {
                  // `noted` must hold a window: two empty optionals would compare equal when no
                  // window was active at either time.
                  go = p.stamp == asked_stamp && p.key_token == asked_token &&
                       p.page == View::Threads && p.kiln.menu && p.kiln.contains(job) && noted &&
                       active_window(c) == noted && target->ready();
              });
              if (!alive) co_return;
              if (go) {
                  // `select` consumes the target; `target` is set again from its result, and empty
                  // means the selection failed.
                  auto select = [t = std::move(*target)]() mutable {
                      return std::move(t).select();
                  };
                  ui::Task<std::optional<kiln_mac::Target>> selected =
                      app.background_executor().spawn(std::move(select));
                  target = co_await selected;
              } else {
                  target.reset();
              }
          }
          self.update(app, [&](Velmora& p, ui::Context<Velmora>& c) {
              // With another stamp or token the answer belongs to an earlier state, so not even
              // `opening` is touched: it may by now mark a newer request.
              if (p.stamp != asked_stamp || p.key_token != asked_token) return;
              p.kiln.opening.reset();
              c.notify();
              if (p.page != View::Threads || !p.kiln.contains(job)) return;
              // `target` is set here only if the earlier checks passed and `select` succeeded. A
              // false `activate` falls through to the session name, to be selected by hand.
              if (p.kiln.menu && active_window(c) == noted && target && target->activate()) {
                  p.kiln.menu = false;
                  return;
              }
              if (!session) {
                  if (session.error().is<api::Unauthorized>()) return p.fail(session.error(), c);
                  p.kiln.outcome =
                      kiln::Outcome{job.job, kiln::Failed{kiln::failure(session.error())}};
                  return;
              }
              p.kiln.outcome = kiln::Outcome{job.job, kiln::Session{*session}};
          });
      }).detach();
}
