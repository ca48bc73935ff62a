/*
 * Keeps one window's state between the platform and its elements. Changes that need a new picture
 * go through refresh, which posts a single draw; draw renders the root view into a new Frame, and
 * that Frame answers hit tests, focus paths, action dispatch and painting until the next draw
 * replaces it. Focus and size requests are stored as pending and applied by deferred calls. Posted
 * and deferred closures carry the window's id and look it up when they run, since the window may
 * be gone by then. A headless window has no native_ and skips the platform calls.
 */
#include "ui/window.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "platform/log.h"
#include "ui/window_native.h"

#include "ui/element.h"
#include "ui/element_state.h"
#include "ui/frame.h"
#include "ui/native_view.h"

namespace ui {

Window::Window(App& app, WindowId id, const WindowOptions& options, bool headless)
    : app_(app),
      id_(id),
      element_state_(std::make_unique<ElementStateStore>()),
      kind_(options.kind),
      title_(options.title),
      size_(options.size) {
    if (!headless) {
        native_ = make_native(*this, options, app.menus(), app.keymap());
        appearance_ = system_appearance();
    }
}

Window::~Window() {
    // The platform may still ask the going window about its text (focus moves as it closes).
    dying_ = true;
    // Released by hand to fix the order: the frame and the root view go while the native window
    // still exists, and its own teardown then finds dying_ set.
    frame_.reset();
    root_render_ = nullptr;
    root_keep_.reset();
    native_.reset();
}

Size Window::viewport_size() const { return size_; }

void Window::resized(Size size) {
    if (size == size_) return;
    size_ = size;
    refresh();
}

// The list entry and the returned Subscription share one flag. A listener runs only while its flag
// is active, and an inactive entry stays in the list until the next notification sweeps it out.
Subscription Window::observe_appearance(std::function<void(Window&, App&)> fn) {
    auto flag = std::make_shared<detail::ListenerFlag>();
    appearance_listeners_.emplace_back(flag, std::move(fn));
    return Subscription(flag);
}

namespace {
// Calls a copy of the list, because a listener may subscribe another and so reallocate the vector
// being walked. The flags are shared with the copy, so a listener cancelled by an earlier one in
// the same pass is skipped, while one added during the pass first runs at the next.
template <class List>
void call_window_listeners(List& list, Window& w, App& app) {
    auto copy = list;
    for (auto& [flag, fn] : copy)
        if (flag->active) fn(w, app);
    std::erase_if(list, [](const auto& p) { return !p.first->active; });
}
}  // namespace

void Window::set_appearance(Appearance a) {
    if (a == appearance_) return;
    appearance_ = a;
    app_.begin_update();
    call_window_listeners(appearance_listeners_, *this, app_);
    app_.end_update();
    refresh();
}

void Window::set_title(const std::string& title) {
    title_ = title;
    if (native_) native_set_title(*native_, title);
}

Subscription Window::observe_activation(std::function<void(Window&, App&, bool)> fn) {
    auto flag = std::make_shared<detail::ListenerFlag>();
    activation_listeners_.emplace_back(flag, std::move(fn));
    return Subscription(flag);
}

// The last request wins: if resize is called twice before the deferred work runs, the first
// closure applies the second size and the other finds pending_size_ empty.
void Window::resize(Size size) {
    pending_size_ = size;
    App* app = &app_;
    app_.defer([app, id = id_](App&) {
        Window* w = app->window(id);
        if (!w || !w->pending_size_) return;
        const Size s = *std::exchange(w->pending_size_, std::nullopt);
        // With a native window size_ is left alone here and changes when resized() is called; a
        // headless one calls it directly.
        if (w->native_) {
            native_resize(*w->native_, s);
        } else {
            w->resized(s);
        }
    });
}

void Window::activate() {
    if (native_) native_activate(*native_);
    // If the platform also reports the activation, that second call finds active_ unchanged and
    // the listeners are not run again.
    set_active(true);
}

void Window::start_move() {
    ++moves_started_;
    if (native_) native_start_move(*native_);
}

void Window::title_bar_double_click() {
    maximized_ = !maximized_;
    if (native_) native_set_maximized(*native_, maximized_);
}

void Window::set_active(bool active) {
    if (active_ == active) return;
    active_ = active;
    app_.begin_update();
    auto copy = activation_listeners_;
    for (auto& [flag, fn] : copy)
        if (flag->active) fn(*this, app_, active);
    std::erase_if(activation_listeners_, [](const auto& p) { return !p.first->active; });
    app_.end_update();
    refresh();
}

// Any number of calls before the executor runs share one posted draw. draw_if_needed clears
// draw_posted_ before drawing, so a refresh made during that draw posts another.
void Window::refresh() {
    dirty_ = true;
    if (draw_posted_) return;
    draw_posted_ = true;
    App* app = &app_;
    app_.foreground_executor().post([app, id = id_] {
        if (Window* w = app->window(id)) w->draw_if_needed();
    });
}

void Window::refresh_menus() {
    if (native_) native_set_menus(*native_, app_.menus(), app_.keymap());
}

void Window::close() {
    if (native_) native_hide(*native_);
    app_.window_closed(id_);
}

// Answers from the last finished draw: entities noted during a draw collect in drawing_ and
// replace shown_ once the Frame is built.
bool Window::showed(EntityId id) const {
    return std::find(shown_.begin(), shown_.end(), id) != shown_.end();
}

void Window::note_entity_used(EntityId id) {
    if (std::find(drawing_.begin(), drawing_.end(), id) == drawing_.end()) drawing_.push_back(id);
}

// dirty_ may already be clear, when paint_native or save_png drew before the posted call ran; then
// there is nothing left to do.
void Window::draw_if_needed() {
    draw_posted_ = false;
    if (dirty_) draw();
}

// Focus ---------------------------------------------------------------------------------------

void Window::focus(const FocusHandle& handle) {
    // pending_focus_ is an optional inside an optional: the outer one says a request is waiting,
    // the inner one names the new focus or, when empty, asks for none. A later focus or blur
    // overwrites a waiting request.
    pending_focus_ = std::optional<FocusId>(handle.id());
    App* app = &app_;
    app_.defer([app, id = id_](App&) {
        Window* w = app->window(id);
        if (!w || !w->pending_focus_) return;
        auto next = *std::exchange(w->pending_focus_, std::nullopt);
        w->apply_focus(next);
    });
}

void Window::blur() {
    // The outer optional is set and the inner one empty: a waiting request to focus nothing.
    pending_focus_ = std::optional<FocusId>();
    App* app = &app_;
    app_.defer([app, id = id_](App&) {
        Window* w = app->window(id);
        if (!w || !w->pending_focus_) return;
        auto next = *std::exchange(w->pending_focus_, std::nullopt);
        w->apply_focus(next);
    });
}

bool Window::focus_contains(FocusId id) const {
    return std::find(focus_chain_.begin(), focus_chain_.end(), id) != focus_chain_.end();
}

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> fn) {
    auto flag = std::make_shared<detail::ListenerFlag>();
    focus_listeners_.push_back({flag, handle.id(), true, std::move(fn)});
    return Subscription(flag);
}

Subscription Window::on_focus_out(const FocusHandle& handle,
                                  std::function<void(Window&, App&)> fn) {
    auto flag = std::make_shared<detail::ListenerFlag>();
    focus_listeners_.push_back({flag, handle.id(), false, std::move(fn)});
    return Subscription(flag);
}

Subscription Window::on_focus_lost(std::function<void(Window&, App&)> fn) {
    auto flag = std::make_shared<detail::ListenerFlag>();
    focus_lost_listeners_.emplace_back(flag, std::move(fn));
    return Subscription(flag);
}

// Lists the focused id first, then its focusable ancestors outward, by walking the dispatch path
// backwards. An id the current frame does not know yet, such as one about to be drawn for the
// first time, yields a chain of itself alone; draw rebuilds the chain once the element is present.
std::vector<FocusId> Window::focus_chain(std::optional<FocusId> focus) const {
    std::vector<FocusId> chain;
    if (!focus) return chain;
    if (frame_) {
        auto path = frame_->dispatch_path(focus);
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if ((*it)->focus) chain.push_back(*(*it)->focus);
    }
    if (chain.empty() || chain.front() != *focus) chain.insert(chain.begin(), *focus);
    return chain;
}

void Window::apply_focus(std::optional<FocusId> next) {
    // The old chain has to be saved before focus_chain_ is overwritten, since listeners are chosen
    // by comparing the two.
    const std::vector<FocusId> before = focus_chain_;
    const bool had_focus = focused_.has_value();
    focused_ = next;
    focus_chain_ = focus_chain(next);
    auto contains = [](const std::vector<FocusId>& v, FocusId id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    app_.begin_update();
    auto copy = focus_listeners_;
    for (const FocusListener& l : copy) {
        if (!l.flag->active) continue;
        // Membership in the chain makes a listener on a container cover everything focusable
        // inside it. Going from chain {A, P} to {B, P} runs A's focus-out and B's focus-in
        // listeners, and none for P, which contains both.
        const bool was = contains(before, l.handle), is = contains(focus_chain_, l.handle);
        if (l.in ? (is && !was) : (was && !is)) l.fn(*this, app_);
    }
    std::erase_if(focus_listeners_, [](const FocusListener& l) { return !l.flag->active; });
    // Moving focus from one element to another is not a loss; these listeners run only when
    // nothing is focused afterwards.
    if (had_focus && !next) call_window_listeners(focus_lost_listeners_, *this, app_);
    app_.end_update();
    refresh();
}

// Text input ----------------------------------------------------------------------------------

void Window::handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler) {
    // Handlers registered while drawing gather apart from the active ones, which keep serving
    // input until draw swaps the lists.
    next_input_handlers_.emplace_back(handle.id(), std::move(handler));
}

InputHandler* Window::focused_input_handler() const {
    if (!focused_) return nullptr;
    for (const auto& [id, handler] : input_handlers_)
        if (id == *focused_) return handler.get();
    return nullptr;
}

void Window::input_method(const InputMethodEvent& event) {
    InputHandler* handler = dying_ ? nullptr : focused_input_handler();
    if (!handler) return;
    // A shared copy keeps the handler alive through the call, even if the call leads to a draw
    // that replaces input_handlers_.
    std::shared_ptr<InputHandler> keep;
    for (const auto& [id, h] : input_handlers_)
        if (h.get() == handler) keep = h;
    app_.begin_update();
    apply_input_method_event(*keep, event, *this, app_);
    app_.end_update();
}

InputMethodAnswer Window::input_method_query(InputMethodQuery query) {
    InputHandler* handler = dying_ || app_.quitting() ? nullptr : focused_input_handler();
    if (!handler) return {};
    // Having a focused handler is the whole answer here, so the handler itself is not consulted.
    if (query == InputMethodQuery::Enabled) return {.enabled = true};
    std::shared_ptr<InputHandler> keep;
    for (const auto& [id, h] : input_handlers_)
        if (h.get() == handler) keep = h;
    app_.begin_update();
    InputMethodAnswer a = answer_input_method_query(keep.get(), query, *this, app_);
    app_.end_update();
    return a;
}

void Window::drop_files(Point position, std::vector<std::string> paths) {
    mouse_ = position;
    // The local shared_ptr keeps this frame alive while its handlers run, as they may cause frame_
    // to be replaced. The mouse methods below do the same.
    if (auto frame = frame_) {
        const FileDropEvent event{position, std::move(paths)};
        mouse_dispatch([&] { return frame->file_drop(event, *this, app_).redraw; });
    }
}

void Window::dispatch_text(std::string_view text) {
    if (!focused_) return;
    for (auto& [id, handler] : input_handlers_) {
        if (id != *focused_) continue;
        auto keep = handler;
        app_.begin_update();
        keep->replace_text_in_range(std::nullopt, text, *this, app_);
        app_.end_update();
        return;
    }
}

// Drawing, keys and mouse need the frame ------------------------------------------------------

void Window::draw() {
    // Cleared before rendering, so that a refresh requested by the root view or by layout is kept
    // for another draw.
    dirty_ = false;
    if (!root_render_) return;
    drawing_.clear();
    next_input_handlers_.clear();
    app_.begin_update();
    // Stays set through the Frame constructor as well as the root render, so it covers elements
    // that are built during layout.
    app_.set_drawing_window(this);
    AnyElement root = root_render_(*this, app_);
    frame_ = std::make_shared<Frame>(std::move(root),
                                     Frame::Options{size_, rem_size_, mouse_, app_.now()},
                                     app_.text_system(), *element_state_);
    app_.set_drawing_window(nullptr);
    shown_ = drawing_;
    run_after_layout();
    place_native_views(*this);
    // Swapped in after the after-layout callbacks, so a handler registered by one of them still
    // counts for this frame.
    input_handlers_ = std::move(next_input_handlers_);
    // The focused element may be gone from the new frame.
    if (focused_) {
        bool present = false;
        for (const DispatchNode& node : frame_->dispatch_nodes())
            if (node.focus == focused_) present = true;
        if (present) {
            // The focused element may have moved under other ancestors, so its chain is rebuilt,
            // without telling listeners.
            focus_chain_ = focus_chain(focused_);
        } else if (!pending_focus_) {
            // Skipped while a focus request is waiting: that request decides the outcome, and
            // clearing focus first would report a loss that the request may be about to undo.
            apply_focus(std::nullopt);
        }
    }
    app_.end_update();
    schedule_next_frame();
    // While paint_native is drawing, the paint already under way will show this frame, so no
    // further one is requested.
    if (native_ && !painting_) native_update(*native_);
    // Layout changed what a view reads (a scroll handle's metrics): draw once more.
    if (frame_->wants_another_frame()) refresh();
}

void Window::run_after_layout() {
    for (auto& fn : frame_->after_layout()) fn(*this, app_);
}

// Keeps at most one timer, set for the moment the current frame asks to be redrawn. An unchanged
// time leaves the timer running, a different one replaces it, and an empty frame_timer_at_ means
// that none is outstanding.
void Window::schedule_next_frame() {
    const auto when = frame_ ? frame_->next_frame() : std::nullopt;
    if (when == frame_timer_at_) return;
    auto& dispatcher = *app_.foreground_executor().dispatcher();
    if (frame_timer_at_) dispatcher.cancel_timer(frame_timer_);
    frame_timer_at_ = when;
    if (!when) return;
    App* app = &app_;
    frame_timer_ = dispatcher.post_at(*when, [app, id = id_] {
        if (Window* w = app->window(id)) {
            // The timer has fired, so its record is dropped first; otherwise the next draw would
            // try to cancel it, or take an equal time as already scheduled.
            w->frame_timer_at_.reset();
            w->refresh();
        }
    });
}

void Window::paint_native(QPainter& painter) {
    // The system asks for the first picture before the posted draw has run: it is drawn here, so
    // the window never shows blank.
    if (!frame_ && root_render_) {
        painting_ = true;
        draw();
        painting_ = false;
    }
    if (frame_) frame_->paint(painter);
}

// Draws pending changes first so the picture is current. With a native window the platform takes
// the picture and scale is not used; a headless one rasterizes its frame over white, and returns
// false if nothing has been drawn or the file cannot be saved.
bool Window::save_png(const std::string& path, float scale) {
    draw_if_needed();
    if (native_) return native_save_png(*native_, path);  // with the menu bar
    if (!frame_) return false;
    Pixels pixels = frame_->rasterize(scale, Hsla{0, 0, 1, 1});
    QImage image(pixels.width, pixels.height, QImage::Format_RGBA8888);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const Rgba c = pixels.at(x, y);
            image.setPixelColor(x, y, QColor(c.r, c.g, c.b, c.a));
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

// Offers an action to the handlers along the focus path, first in the capture phase from the
// outermost node inward, then in the bubble phase from the innermost outward, and last to the app.
// It stops at the first that handles it and returns whether any did. Without a frame the path is
// empty and the app is asked directly.
bool Window::dispatch_on_path(const Action& action) {
    std::vector<const DispatchNode*> path;
    auto frame = frame_;
    if (frame) path = frame->dispatch_path(focused_);
    bool handled = false;
    app_.begin_update();
    for (const DispatchNode* node : path) {
        for (const ActionHandlerEntry& h : node->action_handlers) {
            if (handled || h.phase != DispatchPhase::Capture || h.type != action.type()) continue;
            // A capture listener lets the action through unless it stops propagation itself.
            app_.set_propagating(true);
            h.listener(action, *this, app_);
            handled = !app_.propagating();
        }
    }
    for (auto it = path.rbegin(); it != path.rend() && !handled; ++it) {
        for (const ActionHandlerEntry& h : (*it)->action_handlers) {
            if (handled || h.phase != DispatchPhase::Bubble || h.type != action.type()) continue;
            // The default is reversed for bubbling: running a listener counts as handling the
            // action unless it turns propagation back on.
            app_.set_propagating(false);
            h.listener(action, *this, app_);
            handled = !app_.propagating();
        }
    }
    if (!handled) handled = app_.dispatch_app_action(action);
    // Restored so that the last listener's choice does not carry over into later dispatches.
    app_.set_propagating(true);
    app_.end_update();
    return handled;
}

void Window::mouse_down(const MouseDownEvent& e) {
    mouse_ = e.position;
    auto frame = frame_;
    if (!frame) return;
    // The element under the mouse that tracks focus takes it; a handler may still move it.
    if (auto target = frame->focus_target_at(e.position)) {
        FocusHandle handle = FocusHandle::adopt(*target);
        focus(handle);
    }
    mouse_dispatch([&] { return frame->mouse_down(e, *this, app_).redraw; });
}

void Window::mouse_up(const MouseUpEvent& e) {
    mouse_ = e.position;
    if (auto frame = frame_) mouse_dispatch([&] { return frame->mouse_up(e, *this, app_).redraw; });
}

void Window::mouse_move(const MouseMoveEvent& e) {
    mouse_ = e.position;
    if (auto frame = frame_)
        mouse_dispatch([&] { return frame->mouse_move(e, *this, app_).redraw; });
}

void Window::scroll_wheel(const ScrollWheelEvent& e) {
    mouse_ = e.position;
    if (auto frame = frame_)
        mouse_dispatch([&] { return frame->scroll_wheel(e, *this, app_).redraw; });
}

void Window::mouse_exited() {
    // With no position stored, the next Frame is built without a mouse position.
    mouse_.reset();
    if (auto frame = frame_)
        mouse_dispatch([&] { return frame->mouse_exited(*this, app_).redraw; });
}

// Wraps the delivery of one mouse event to the frame. The caller must have checked that frame_ is
// set and must hold its own reference, because the raw pointer taken here is used again after the
// handlers have run.
void Window::mouse_dispatch(const std::function<bool()>& dispatch) {
    app_.begin_update();
    Frame* frame = frame_.get();
    // Lets a stop request made through the app reach the frame that is delivering the event; the
    // hook is removed right after, before its pointer can go stale.
    app_.set_stop_hook([frame] { frame->stop_propagation(); });
    const bool redraw = dispatch();
    app_.set_stop_hook(nullptr);
    // Read after the dispatch, since moving the mouse may have changed which cursor applies.
    if (native_) native_set_cursor(*native_, static_cast<int>(frame->cursor()));
    app_.end_update();
    if (redraw) refresh();
}

bool Window::has_id(const ElementId& id) const { return frame_ && frame_->has_id(id); }

std::optional<Bounds> Window::bounds_of(const ElementId& id) const {
    if (!frame_) return std::nullopt;
    return frame_->bounds_of(id);
}

std::vector<std::string> Window::texts() const {
    std::vector<std::string> out;
    if (frame_)
        for (const auto& t : frame_->texts()) out.push_back(t.text);
    return out;
}

bool Window::has_text(std::string_view text) const { return frame_ && frame_->has_text(text); }

std::vector<std::string> Window::ids() const {
    std::vector<std::string> out;
    if (frame_)
        for (const ElementId& id : frame_->ids()) out.push_back(id.to_string());
    return out;
}

bool Window::dispatch_action(const Action& action) { return dispatch_on_path(action); }

// Tries key bindings before text, so a bound key does not also type its character. The key
// contexts on the focus path, outermost first, decide which bindings match; those are tried in the
// order the keymap returns them until one is handled. A binding nobody handles falls through to
// the next and finally to text input.
bool Window::dispatch_keystroke(const Keystroke& keystroke) {
    std::vector<std::string> contexts;
    if (frame_) {
        for (const DispatchNode* node : frame_->dispatch_path(focused_))
            if (!node->key_context.empty()) contexts.push_back(node->key_context);
    }
    for (const KeyBinding* binding : app_.keymap().match(keystroke, contexts)) {
        auto action = binding->action;
        if (dispatch_on_path(*action)) return true;
    }
    if (keystroke.key_char) {
        dispatch_text(*keystroke.key_char);
        // A keystroke that carries a character is reported as handled whether or not a focused
        // handler took the text.
        return true;
    }
    return false;
}

}  // namespace ui
