#include "e2e/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace e2e {

void EndToEnd::SetUp() {
    // The program under the sanitizers is slower by a multiple: its run is asked for by name.
    if (VELMORA_E2E_SANITIZED && !std::getenv("VELMORA_E2E_SANITIZERS"))
        GTEST_SKIP() << "the end-to-end runs use the release build (VELMORA_E2E_SANITIZERS=1 "
                        "runs them here)";
    ASSERT_EQ(seat.start(), "");
    ASSERT_EQ(service.start(service_options()), "");
}

void EndToEnd::TearDown() {
    if (!HasFailure()) return;
    std::vector<std::string> lines;
    for (auto& line : service.log())
        if (line.find(" /dev/") == std::string::npos) lines.push_back(std::move(line));
    std::string tail;
    for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
        tail += "  " + lines[i] + "\n";
    std::fprintf(stderr, "the service's last requests:\n%s", tail.c_str());
}

std::optional<std::pair<int, int>> EndToEnd::sign_in_button(const Program& program) const {
    const Picture window = program.picture();
    if (window.empty()) return std::nullopt;
    const int middle = window.width() / 2;
    // A filled pill: rows with a long dark run above and below its light label.
    for (const auto& [top, bottom] : window.dark_bands(middle - 90, middle + 90, 90, 50, 18)) {
        if (bottom - top >= 16 && bottom - top <= 60 && top > window.height() / 3)
            return std::pair{middle, (top + bottom) / 2};
    }
    return std::nullopt;
}

std::string EndToEnd::sign_in(Program& program, const std::string& query) {
    std::optional<std::pair<int, int>> button;
    if (!eventually([&] { return (button = sign_in_button(program)).has_value(); }))
        return "the sign-in screen never showed its button (" + program.shot("no-sign-in") + ")";
    const size_t links = seat.opened().size();
    const size_t sessions = service.count("GET /xrpc/ai.velmora.session.get 200");
    const size_t lists = service.count("ai.velmora.thread.list 200");
    // A press may land on a frame still settling: press again while no link came.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        program.click(button->first, button->second);
        opened = eventually([&] { return seat.opened().size() > links; }, 20s);
    }
    if (!opened) return "pressing the button opened no link (" + program.shot("no-link") + ")";
    if (!seat.approve_newest_link(links, query)) return "the approval page didn't answer";
    if (!eventually(
            [&] { return service.count("GET /xrpc/ai.velmora.session.get 200") > sessions; }))
        return "no session was fetched after the approval";
    // The session applied, the pane reads its thread list: it takes keys from here on.
    if (!eventually([&] { return service.count("ai.velmora.thread.list 200") > lists; }))
        return "the signed-in pane never read its threads";
    return {};
}

Picture EndToEnd::settled(const Program& program, Rect region) {
    Picture last = program.picture().crop(region);
    int calm = 0;
    eventually([&] {
        std::this_thread::sleep_for(150ms);
        Picture now = program.picture().crop(region);
        calm = now.difference(last) == 0 ? calm + 1 : 0;
        last = std::move(now);
        return calm >= 4;
    });
    return last;
}

// Opens the account menu and answers the middle heights of its rows, bottom first: "Sign out",
// "Docs", the web page, "Add an account", then the accounts.
std::vector<int> account_menu(Program& program) {
    const Rect window = program.bounds();
    const auto [x, y] = Layout::account_button(window);
    const Rect menu = Layout::account_menu(window);
    std::vector<int> rows;
    eventually([&] {
        program.click(x, y);
        return eventually(
            [&] {
                rows.clear();
                for (const auto& [top, bottom] :
                     program.picture().crop(menu).dark_bands(0, menu.w, 110, 2, 3))
                    rows.push_back(menu.y + (top + bottom) / 2);
                return rows.size() >= 5;
            },
            5s);
    });
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace e2e
