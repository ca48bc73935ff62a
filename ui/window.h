#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app.h"
#include "ui/appearance.h"
#include "ui/element.h"
#include "ui/events.h"
#include "ui/focus.h"
#include "ui/geometry.h"
#include "ui/input_handler.h"
#include "ui/input_method.h"
#include "ui/keystroke.h"
#include "ui/subscription.h"

class QPainter;

namespace ui {

class AnyElement;
class ElementStateStore;
class Frame;
struct ElementId;

// A normal window, or a pop-up: no title bar, floating above other windows, no menu bar.
enum class WindowKind : uint8_t { Normal, PopUp };

struct WindowOptions {
    Size size{1100, 760};
    WindowKind kind = WindowKind::Normal;
    bool resizable = true;  // by the person; the program can always resize
    bool centered = true;   // on the active display
    std::optional<Size> min_size;
    std::string title;
    std::string app_id;
};

// A top-level window hosting one root view. Redraws happen only after something the last frame
// showed notified, or hover changed; the frame is rebuilt from the views every time.
class Window {
public:
    using RenderRoot = std::function<AnyElement(Window&, App&)>;

    Window(App& app, WindowId id, const WindowOptions& options, bool headless);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const { return id_; }
    App& app() { return app_; }

    // The root view: what the window renders each frame.
    template <class V>
    void set_root(const Entity<V>& view) {
        root_entity_ = view.id();
        root_keep_ = view.slot();
        root_render_ = [view](Window& w, App& app) {
            return view.update(app, [&](V& v, Context<V>& cx) { return v.render(w, cx); });
        };
        refresh();
    }
    template <class V>
    std::optional<Entity<V>> root() const {
        auto slot = std::static_pointer_cast<detail::Slot<V>>(root_keep_);
        if (!slot) return std::nullopt;
        return Entity<V>(slot);
    }

    Size viewport_size() const;
    // The base text size (1 rem) in pixels; views set it every frame.
    float rem_size() const { return rem_size_; }
    void set_rem_size(float px) { rem_size_ = px; }

    Appearance appearance() const { return appearance_; }
    Subscription observe_appearance(std::function<void(Window&, App&)> fn);
    void set_appearance(Appearance a);  // the system told of a change

    void set_title(const std::string& title);
    const std::string& title() const { return title_; }
    WindowKind kind() const { return kind_; }
    void activate();
    bool is_active() const { return active_; }
    // `fn(window, app, active)` whenever the window becomes or stops being the active one.
    Subscription observe_activation(std::function<void(Window&, App&, bool)> fn);
    // Sets the content size once the frame being drawn is finished (a pop-up fitting its
    // content from a layout callback).
    void resize(Size size);
    int moves_started() const { return moves_started_; }
    // Asks for a new frame.
    void refresh();
    // Closes the window; the App forgets it after the current update.
    void close();

    // For an element that stands in for the title bar: a drag there moves the window, and a
    // double click does what one on the system's title bar does (here: maximise or restore).
    void start_move();
    void title_bar_double_click();
    bool is_maximized() const { return maximized_; }

    // Focus.
    void focus(const FocusHandle& handle);
    void blur();
    std::optional<FocusId> focused() const { return focused_; }
    // Whether the element tracking `id` holds focus or contains the focused element.
    bool focus_contains(FocusId id) const;
    Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> fn);
    Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> fn);
    // Keyboard focus in this window went away (the focused element is gone, or it was blurred).
    Subscription on_focus_lost(std::function<void(Window&, App&)> fn);

    // While painting: text typed while `handle` is focused goes to `handler`.
    void handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler);

    // The input method's steps and questions, for the focused element's input handler.
    void input_method(const InputMethodEvent& event);
    InputMethodAnswer input_method_query(InputMethodQuery query);
    // Files dropped from outside onto the window at `position`.
    void drop_files(Point position, std::vector<std::string> paths);

    // Input, as the platform or a test delivers it.
    bool dispatch_keystroke(const Keystroke& keystroke);
    // Dispatches along the focus path, then to the application; false when nobody took it.
    bool dispatch_action(const Action& action);
    void dispatch_text(std::string_view text);
    void mouse_down(const MouseDownEvent& e);
    void mouse_up(const MouseUpEvent& e);
    void mouse_move(const MouseMoveEvent& e);
    void scroll_wheel(const ScrollWheelEvent& e);
    void mouse_exited();
    void set_active(bool active);
    void resized(Size size);

    // The last frame drawn (none before the first).
    const Frame* last_frame() const { return frame_.get(); }
    // Builds a new frame now if one is due.
    void draw_if_needed();
    void draw();
    bool needs_draw() const { return dirty_; }
    // Entities the last frame rendered or read.
    bool showed(EntityId id) const;
    void note_entity_used(EntityId id);
    bool save_png(const std::string& path, float scale = 1);

    // What the last frame showed, for tests.
    bool has_id(const ElementId& id) const;
    std::optional<Bounds> bounds_of(const ElementId& id) const;
    std::vector<std::string> texts() const;
    bool has_text(std::string_view text) const;
    std::vector<std::string> ids() const;
    void refresh_menus();
    void paint_native(QPainter& painter);

    struct Native;
    Native* native() const { return native_.get(); }

private:
    struct FocusListener {
        std::shared_ptr<detail::ListenerFlag> flag;
        FocusId handle;
        bool in;  // in or out
        std::function<void(Window&, App&)> fn;
    };

    void apply_focus(std::optional<FocusId> next);
    std::vector<FocusId> focus_chain(std::optional<FocusId> focus) const;
    bool dispatch_on_path(const Action& action);
    void mouse_dispatch(const std::function<bool()>& dispatch);
    void schedule_next_frame();
    InputHandler* focused_input_handler() const;
    void run_after_layout();

    App& app_;
    WindowId id_;
    std::unique_ptr<Native> native_;
    RenderRoot root_render_;
    EntityId root_entity_ = 0;
    std::shared_ptr<detail::EntitySlot> root_keep_;
    std::unique_ptr<ElementStateStore> element_state_;
    std::shared_ptr<Frame> frame_;
    std::vector<EntityId> shown_;
    std::vector<EntityId> drawing_;
    bool dirty_ = true, draw_posted_ = false, drawing_now_ = false, painting_ = false;
    // The timer of the frame the last one asked for (animations, tooltip delays).
    uint64_t frame_timer_ = 0;
    std::optional<TimePoint> frame_timer_at_;
    WindowKind kind_ = WindowKind::Normal;
    std::string title_;
    bool dying_ = false;
    int moves_started_ = 0;
    std::optional<Size> pending_size_;
    std::vector<
        std::pair<std::shared_ptr<detail::ListenerFlag>, std::function<void(Window&, App&, bool)>>>
        activation_listeners_;
    float rem_size_ = 16;
    Appearance appearance_ = Appearance::Light;
    bool active_ = false;
    bool maximized_ = false;
    Size size_;
    std::optional<Point> mouse_;
    std::optional<FocusId> focused_;
    std::optional<std::optional<FocusId>> pending_focus_;
    std::vector<FocusId> focus_chain_;  // focused element's handles, innermost first
    std::vector<FocusListener> focus_listeners_;
    std::vector<
        std::pair<std::shared_ptr<detail::ListenerFlag>, std::function<void(Window&, App&)>>>
        appearance_listeners_, focus_lost_listeners_;
    std::vector<std::pair<FocusId, std::shared_ptr<InputHandler>>> input_handlers_;
    std::vector<std::pair<FocusId, std::shared_ptr<InputHandler>>> next_input_handlers_;
};

// What App::open_window gives: the window, or why there is none ("app is quitting").
struct WindowResult {
    Window* window = nullptr;
    std::string error;
    explicit operator bool() const { return window != nullptr; }
};

}  // namespace ui

namespace ui {

// A child view inside a parent's render: `.child(ui::view(pane, window, cx))`. The window
// redraws when the child notifies.
template <class V>
AnyElement view(const Entity<V>& entity, Window& window, App& app) {
    return entity.update(app, [&](V& v, Context<V>& cx) { return v.render(window, cx); });
}

template <class F>
WindowResult App::open_window(const WindowOptions& options, F&& build) {
    std::string error;
    Window* window = create_window(options, &error);
    if (!window) return {nullptr, error};
    begin_update();
    window->set_root(build(*window, *this));
    end_update();
    window->activate();
    return {window, {}};
}

}  // namespace ui
