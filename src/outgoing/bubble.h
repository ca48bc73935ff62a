#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "markdown/copier.h"
#include "theme/theme.h"
#include "ui/element.h"

namespace outgoing {

// The user's own message: a right-aligned bubble with a chip counting its pictures and its
// text, trimmed, as plain text that selects and copies like rendered Markdown.
ui::AnyElement bubble(const std::string& key, std::string_view text, std::uint64_t images,
                      const Theme& theme, const markdown::Copier& copier);

// "1 image" or "{} images".
std::string image_count(std::uint64_t images);

}  // namespace outgoing
