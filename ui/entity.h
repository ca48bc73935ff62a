#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

class App;
template <class T>
class Context;

using EntityId = uint64_t;

namespace detail {

struct AppState;

struct EntitySlot {
    explicit EntitySlot(EntityId id, AppState* app) : id(id), app(app) {}
    virtual ~EntitySlot();
    virtual void release_value() = 0;
    EntityId id;
    AppState* app;  // null once the App is gone
    bool updating = false;
};

template <class T>
struct Slot final : EntitySlot {
    using EntitySlot::EntitySlot;
    ~Slot() override { value.reset(); }
    void release_value() override { value.reset(); }
    std::unique_ptr<T> value;
};

}  // namespace detail

template <class T>
class WeakEntity;

// A strong handle on a view or model living in the App. Copies share the entity; it is released
// when the last strong handle goes. Handles compare by identity.
template <class T>
class Entity {
public:
    EntityId id() const { return slot_->id; }

    // Runs `fn(T&, Context<T>&)` with the entity; notifications and events it causes are
    // delivered after the outermost update ends. Updating an entity from inside its own update
    // is a defect: it is reported and the inner call does not run.
    template <class F>
    auto update(App& app, F&& fn) const;
    const T& read(const App& app) const;

    WeakEntity<T> downgrade() const;

    bool operator==(const Entity& other) const { return slot_ == other.slot_; }

    explicit Entity(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
    const std::shared_ptr<detail::Slot<T>>& slot() const { return slot_; }

private:
    std::shared_ptr<detail::Slot<T>> slot_;
};

// A weak handle: it keeps nothing alive, and upgrading it fails once the entity is gone.
template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    explicit WeakEntity(const Entity<T>& e) : slot_(e.slot()), id_(e.id()) {}

    std::optional<Entity<T>> upgrade() const {
        auto slot = slot_.lock();
        if (!slot || !slot->value) return std::nullopt;
        return Entity<T>(std::move(slot));
    }
    EntityId id() const { return id_; }

    // Updates the entity when it is still alive; false when it is gone.
    template <class F>
    bool update(App& app, F&& fn) const {
        auto e = upgrade();
        if (!e) return false;
        e->update(app, std::forward<F>(fn));
        return true;
    }

    bool operator==(const WeakEntity& other) const { return id_ == other.id_; }

private:
    std::weak_ptr<detail::Slot<T>> slot_;
    EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
    return WeakEntity<T>(*this);
}

}  // namespace ui

template <class T>
struct std::hash<ui::Entity<T>> {
    size_t operator()(const ui::Entity<T>& e) const { return std::hash<uint64_t>()(e.id()); }
};
