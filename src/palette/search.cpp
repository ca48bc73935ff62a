// The service's message search behind the palette: sent only once typing pauses.
#include <chrono>

#include "api/record.h"
#include "api/white_space.h"
#include "main/velmora.h"

using namespace std::chrono_literals;

namespace {

// How long typing must rest before a request is sent. Each change starts the wait again.
constexpr auto kPause = 250ms;
constexpr std::size_t kLongest = 512;  // characters

constexpr const char* kTooLong = "Search up to 512 characters.";
constexpr const char* kCouldNotSearch = "Couldn’t search messages. Showing thread names only.";

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    // Counts the bytes that begin a UTF-8 character, so the limit treats "é" as one although it
    // takes two bytes.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Makes the request and blocks until the answer is there, so it is run on the background executor.
// A failed request and an answer whose thread list can't be read both come back as an error.
api::Result<std::vector<api::ThreadInfo>> search(const api::Client& client,
                                                 const std::string& agent,
                                                 const std::string& query) {
    auto answer = client.get("ai.velmora.thread.list", {{"agent", agent}, {"q", query}});
    if (!answer) return api::unexpected(std::move(answer).error());
    auto threads = api::read_list<api::ThreadInfo>(api::member(*answer, "threads"));
    if (!threads) return api::unexpected(api::Failure(std::move(threads).error().text));
    return std::move(*threads);
}

}  // namespace

void Velmora::search_messages(ui::Context<Velmora>& cx) {
    if (!palette) return;
    palette->found = palette::Idle{};  // a search on its way is cancelled with its task
    if (!agent || !client) return;
    // Trimmed but not lower-cased, unlike the query used for matching entries: the service gets
    // the text as typed.
    const std::string query(api::trim_white(palette->text(cx)));
    if (query.empty()) return;
    if (characters(query) > kLongest) {
        palette->found = palette::Notice{kTooLong};
        return;
    }
    // The task is stored in the palette's own state, so replacing that state or closing the
    // palette ends the search. The client, agent and query are copied because the work goes on
    // after this method has returned.
    palette->found = palette::Searching{cx.spawn([client = *client, agent = *agent, query](
                                                     ui::WeakEntity<Velmora> self,
                                                     ui::AsyncApp app) -> ui::Task<void> {
        // A keystroke during this wait replaces the task, so typing "cat" quickly sends one
        // request for "cat" and none for "c" or "ca".
        co_await app.timer(kPause);
        auto searching = app.background_executor().spawn(
            [client, agent, query] { return search(client, agent, query); });
        auto threads = co_await searching;
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
            // The pane may have moved to another agent while the request ran, and the answer would
            // then list the wrong agent's threads.
            if (!pane.palette || pane.agent != agent) return;
            if (!threads) {
                // Title matches come from the pane's own thread list, so they remain on show
                // beneath this notice.
                pane.palette->found = palette::Notice{kCouldNotSearch};
            } else {
                // The excerpt is what marks a thread as a message hit: the row shows it, and
                // running the entry looks in it for words to find.
                std::erase_if(*threads, [](const api::ThreadInfo& info) { return !info.excerpt; });
                pane.palette->found = palette::Threads{std::move(*threads)};
            }
            pcx.notify();
        });
    })};
}
