#pragma once

#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "ui/app.h"
#include "ui/events.h"

namespace ui {

namespace detail {

template <class F>
struct CallableTraits : CallableTraits<decltype(&std::decay_t<F>::operator())> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> {
    template <size_t I>
    using arg = std::decay_t<std::tuple_element_t<I, std::tuple<A...>>>;
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (C::*)(A...) const> {};
template <class R, class... A>
struct CallableTraits<R (*)(A...)> : CallableTraits<R (std::function<void()>::*)(A...) const> {};

template <class F, size_t I>
using ArgOf = typename CallableTraits<F>::template arg<I>;

}  // namespace detail

// What an update of one entity sees: the App, plus the entity itself.
template <class T>
class Context : public App {
public:
    Context(App& app, Entity<T> self) : App(app, 0), self_(std::move(self)) {}

    const Entity<T>& entity() const { return self_; }
    WeakEntity<T> weak_entity() const { return self_.downgrade(); }
    EntityId entity_id() const { return self_.id(); }

    // Asks for a redraw of the windows showing this entity and calls its observers.
    void notify() { App::notify(self_.id()); }

    // Hands `event` to the subscribers of this entity, after the update.
    template <class E>
    void emit(E event) {
        App::emit(self_.id(), typeid(E), std::make_shared<const E>(std::move(event)));
    }

    // `fn(T&, Entity<U>, Context<T>&)` each time `other` notifies.
    template <class U, class F>
    Subscription observe(const Entity<U>& other, F fn) {
        return observe_entity(other.id(), [self = weak_entity(), weak = other.downgrade(),
                                           fn = std::move(fn)](App& app) mutable {
            auto s = self.upgrade();
            auto o = weak.upgrade();
            if (!s || !o) return false;
            s->update(app, [&](T& t, Context<T>& cx) { fn(t, *o, cx); });
            return true;
        });
    }

    // `fn(T&, Entity<U>, const E&, Context<T>&)` for each event E that `emitter` emits.
    template <class U, class F>
    Subscription subscribe(const Entity<U>& emitter, F fn) {
        using E = detail::ArgOf<F, 2>;
        return subscribe_entity(emitter.id(), typeid(E),
                                [self = weak_entity(), weak = emitter.downgrade(),
                                 fn = std::move(fn)](App& app, const void* event) mutable {
                                    auto s = self.upgrade();
                                    auto o = weak.upgrade();
                                    if (!s || !o) return false;
                                    s->update(app, [&](T& t, Context<T>& cx) {
                                        fn(t, *o, *static_cast<const E*>(event), cx);
                                    });
                                    return true;
                                });
    }

    // The same, with the window the subscriber was given: `fn(T&, Entity<U>, const E&, Window&,
    // Context<T>&)`. Nothing is called once that window is gone.
    template <class U, class F>
    Subscription subscribe_in(const Entity<U>& emitter, Window& window, F fn);

    // `fn(T&, Entity<U>, Window&, Context<T>&)` each time `other` notifies, while the window lives.
    template <class U, class F>
    Subscription observe_in(const Entity<U>& other, Window& window, F fn);

    // An element event handler that reaches this entity through a weak handle:
    // `fn(T&, const E&, Window&, Context<T>&)`. Nothing happens once the entity is gone.
    template <class F>
    auto listener(F fn) {
        using E = detail::ArgOf<F, 1>;
        return Handler<E>([self = weak_entity(), fn = std::move(fn)](const E& event, Window& w,
                                                                     App& app) mutable {
            if (auto s = self.upgrade())
                s->update(app, [&](T& t, Context<T>& cx) { fn(t, event, w, cx); });
        });
    }

    // `fn(T&, Context<T>&)` after the current update, if the entity still lives.
    void defer(std::function<void(T&, Context<T>&)> fn) {
        App::defer([self = weak_entity(), fn = std::move(fn)](App& app) {
            if (auto s = self.upgrade()) s->update(app, fn);
        });
    }

    // Starts a coroutine `fn(WeakEntity<T>, AsyncApp) -> Task<R>` on the UI thread.
    template <class F>
    auto spawn(F fn) {
        return foreground_executor().spawn(std::move(fn), weak_entity(), AsyncApp(*this));
    }

    // Calls `fn(T&, Context<T>&)` whenever the global G changes.
    template <class G>
    Subscription observe_global(std::function<void(T&, Context<T>&)> fn) {
        return observe_global_type(typeid(G), [self = weak_entity(), fn = std::move(fn)](App& app) {
            if (auto s = self.upgrade()) s->update(app, fn);
        });
    }

private:
    Entity<T> self_;
};

template <class T>
template <class U, class F>
Subscription Context<T>::subscribe_in(const Entity<U>& emitter, Window& window, F fn) {
    using E = detail::ArgOf<F, 2>;
    return subscribe_entity(
        emitter.id(), typeid(E),
        [self = weak_entity(), weak = emitter.downgrade(), window = window_id_of(window),
         fn = std::move(fn)](App& app, const void* event) mutable {
            auto s = self.upgrade();
            auto o = weak.upgrade();
            Window* w = app.window(window);
            if (!s || !o || !w) return false;
            s->update(app, [&](T& t, Context<T>& cx) {
                fn(t, *o, *static_cast<const E*>(event), *w, cx);
            });
            return true;
        });
}

template <class T>
template <class U, class F>
Subscription Context<T>::observe_in(const Entity<U>& other, Window& window, F fn) {
    return observe_entity(
        other.id(), [self = weak_entity(), weak = other.downgrade(), window = window_id_of(window),
                     fn = std::move(fn)](App& app) mutable {
            auto s = self.upgrade();
            auto o = weak.upgrade();
            Window* w = app.window(window);
            if (!s || !o || !w) return false;
            s->update(app, [&](T& t, Context<T>& cx) { fn(t, *o, *w, cx); });
            return true;
        });
}

template <class T>
template <class F>
auto Entity<T>::update(App& app, F&& fn) const {
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    auto slot = slot_;  // the update keeps the entity alive even if it drops its last handle
    if (slot->updating || !slot->value) {
        if (slot->updating) app.report_nested_update(typeid(T).name());
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            return R{};
        }
    }
    struct Scope {
        App& app;
        detail::EntitySlot& slot;
        Scope(App& a, detail::EntitySlot& s) : app(a), slot(s) {
            app.begin_update();
            app.note_entity_used(slot.id);
            slot.updating = true;
        }
        ~Scope() {
            slot.updating = false;
            app.end_update();
        }
    };
    Context<T> cx(app, *this);
    if constexpr (std::is_void_v<R>) {
        Scope scope(app, *slot);
        fn(*slot->value, cx);
    } else {
        std::optional<R> result;
        {
            Scope scope(app, *slot);
            result.emplace(fn(*slot->value, cx));
        }
        return std::move(*result);
    }
}

template <class T>
const T& Entity<T>::read(const App& app) const {
    app.note_entity_used(slot_->id);
    return *slot_->value;
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
    auto slot = std::make_shared<detail::Slot<T>>(next_entity_id(), s_);
    track_slot(slot);
    Entity<T> entity(slot);
    begin_update();
    slot->updating = true;
    {
        Context<T> cx(*this, entity);
        slot->value.reset(new T(build(cx)));
    }
    slot->updating = false;
    end_update();
    return entity;
}

template <class G>
void App::set_global(G value) {
    set_global_ptr(typeid(G), std::make_shared<G>(std::move(value)));
    global_changed(typeid(G));
}

template <class G>
const G* App::try_global() const {
    return static_cast<const G*>(global_ptr(typeid(G)));
}

template <class G>
const G& App::global() const {
    const G* g = try_global<G>();
    if (!g) missing_global(typeid(G).name());
    return *g;
}

template <class G, class F>
void App::update_global(F&& fn) {
    G* g = static_cast<G*>(global_ptr(typeid(G)));
    if (!g) missing_global(typeid(G).name());
    begin_update();
    fn(*g, *this);
    global_changed(typeid(G));
    end_update();
}

template <class G>
Subscription App::observe_global(std::function<void(App&)> fn) {
    return observe_global_type(typeid(G), std::move(fn));
}

template <class F>
auto App::spawn(F fn) {
    return foreground_executor().spawn(std::move(fn), AsyncApp(*this));
}

}  // namespace ui
