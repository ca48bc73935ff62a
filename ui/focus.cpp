#include "ui/focus.h"

#include <atomic>

namespace ui {

FocusHandle::FocusHandle() {
    static std::atomic<FocusId> next{1};
    token_ = std::make_shared<const FocusId>(next.fetch_add(1));
}

}  // namespace ui
