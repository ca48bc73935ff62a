/*
 * Turns steps into the short texts of the work fold and cuts long texts to a number of characters.
 * Both cutting functions rely on `cut_after`, which counts UTF-8 lead bytes, so a cut falls
 * between characters.
 */
#include "work/steps.h"

#include "api/white_space.h"

namespace work {

namespace {

// UTF-8 continuation bytes look like 10xxxxxx: in "é" (C3 A9) only A9 matches.
bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

// Where the character after the first `count` begins; none when the text has no more.
std::size_t cut_after(std::string_view text, std::size_t count) {
    // For "aéb" and a count of 2 this returns 3, the byte where "b" begins; for a count of 3 it
    // returns none.
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (continuation(text[at])) continue;
        if (seen == count) return at;
        ++seen;
    }
    return std::string_view::npos;
}

}  // namespace

std::string single_line(std::string_view text, std::size_t limit) {
    std::string joined = api::join_white(text);
    if (cut_after(joined, limit) == std::string_view::npos) return joined;
    // One place is kept for the ellipsis: "abcdef" with limit 5 becomes "abcd…".
    return clipped(joined, limit > 0 ? limit - 1 : 0);
}

std::string clipped(std::string_view text, std::size_t limit) {
    const std::size_t cut = cut_after(text, limit);
    if (cut == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, cut)) + "\u2026";
}

}  // namespace work

namespace work {

const std::string& title(const api::Step& step) {
    // The result refers into `step`, so it must not outlive it.
    return step.what.empty() ? step.call : step.what;
}

Header header(const std::vector<api::Step>& steps, bool live) {
    if (live) {
        // Searched from the back, so the latest running step gives the label, and a running step
        // outranks a waiting one.
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (it->status == state::StepState::Running) return {title(*it), Header::Spinner};
        for (const api::Step& step : steps)
            if (step.status == state::StepState::Awaiting)
                return {"Waiting for you", Header::Inbox};
    }
    // Between two steps a live fold keeps its spinner beside the last title.
    return {steps.empty() ? std::string() : title(steps.back()),
            live ? Header::Spinner : Header::None};
}

std::string step_count(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " step" : " steps");
}

std::string meta(const api::Step& step) {
    std::string status;
    switch (step.status) {
        case state::StepState::Running:
            status = "Running";
            break;
        case state::StepState::Awaiting:
            status = "Waiting for you";
            break;
        case state::StepState::Failed:
            status = "Failed";
            break;
        case state::StepState::Done:
            break;
    }
    if (step.where.empty()) return status;
    if (status.empty()) return step.where;
    return step.where + " · " + status;
}

bool has_detail(const api::Step& step) {
    return (!step.call.empty() && step.call != step.what) || step.output.has_value();
}

}  // namespace work
