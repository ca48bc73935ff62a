#include "chat/log.h"

#include "zoom/zoom.h"

namespace chat {

bool Row::operator==(const Row& other) const {
    if (kind.index() != other.kind.index()) return false;
    if (const auto* t = std::get_if<Turn>(&kind))
        return t->index == std::get<Turn>(other.kind).index;
    if (const auto* a = std::get_if<Approval>(&kind))
        return a->uri == std::get<Approval>(other.kind).uri;
    if (const auto* p = std::get_if<Pending>(&kind))
        return p->id == std::get<Pending>(other.kind).id;
    return true;
}

Log::Log()
    : arrivals(std::make_shared<std::map<std::string, std::chrono::steady_clock::time_point>>()),
      blocks(std::make_shared<std::map<std::string, ui::Entity<markdown::BlockState>>>()),
      tiles(std::make_shared<tiles::State>()),
      zoom(zoom::LEVEL) {}

}  // namespace chat
