#pragma once

// Quick Ask: a small pop-up window, opened by the global hot key, that sends one message to the
// current agent of a pane as a new thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "api/client.h"
#include "api/result.h"
#include "input/text_input.h"
#include "ui/action.h"
#include "ui/context.h"
#include "ui/element.h"
#include "ui/subscription.h"
#include "ui/task.h"
#include "ui/window_handle.h"

class Velmora;

namespace quick {

UI_ACTION(quick_ask, Dismiss);

// The key of a panel: the pane, its account stamp when the panel was opened, the agent.
struct Target {
    ui::WeakEntity<Velmora> pane;
    std::uint64_t generation = 0;
    std::string agent;

    bool operator==(const Target& o) const {
        return pane.id() == o.pane.id() && generation == o.generation && agent == o.agent;
    }
    bool operator<(const Target& o) const {
        return std::forward_as_tuple(pane.id(), generation, agent) <
               std::forward_as_tuple(o.pane.id(), o.generation, o.agent);
    }
};

// The send state of a panel.
struct Delivery {
    struct Idle {};
    struct Sending {};
    struct Failed {
        std::string text;     // exactly what was sent
        std::string key;      // the client message id it went with
        std::string message;  // what to show
    };
    std::variant<Idle, Sending, Failed> now;

    // Starts a send of `text`: its client message id, the failed one again for the same text;
    // none while a send is under way or for a blank text.
    std::optional<std::string> begin(const std::string& text);
    bool sending() const { return std::holds_alternative<Sending>(now); }
    // The failure to show while the input holds exactly the text that failed.
    const Failed* failed_for(const std::string& text) const;
};

class QuickAsk {
public:
    static ui::Entity<QuickAsk> create(ui::App& app, Target target);

    ui::AnyElement render(ui::Window& window, ui::Context<QuickAsk>& cx);

    // Sets the label and brings the window up: the open one, or a new one.
    void show(std::string label, ui::Context<QuickAsk>& cx);
    // Closes the window; the panel and its draft stay.
    void dismiss(ui::Context<QuickAsk>& cx);
    // Closes the window and forgets the panel.
    void discard(ui::Context<QuickAsk>& cx);
    // Sends the input's text as a new thread of the panel's agent.
    void send(ui::Context<QuickAsk>& cx);

    Target target;
    std::string label;
    Delivery delivery;
    std::optional<ui::Task<void>> opening;
    ui::Entity<input::TextInput> input;
    std::optional<ui::WindowHandle> window;
    api::Pacing pacing = api::Pacing::real();  // how a send waits between its attempts

private:
    QuickAsk(Target target, ui::Entity<input::TextInput> input)
        : target(std::move(target)), input(std::move(input)) {}
    void answered(std::string text, std::string key, api::Result<api::Started> answer,
                  ui::Context<QuickAsk>& cx);
    std::vector<ui::Subscription> links_;
};

// The application's panels, one per target; made with the Quick Ask keys on the first open.
struct Panels {
    std::map<Target, ui::Entity<QuickAsk>> panels;
};

// Opens or shows again the panel of the pane's current agent.
void open(const ui::Entity<Velmora>& pane, ui::App& app);

}  // namespace quick
