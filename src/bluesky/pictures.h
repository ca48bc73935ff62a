#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace bluesky::pictures {

// A decoded picture, shared by whoever draws it.
using Picture = std::shared_ptr<const ui::Image>;

// One avatar from `url`, fetched with an agent of its own (8 s for the whole request, no
// redirects) and decoded to fit 128 × 128. Blocks: call it off the UI thread. Gives nothing for
// any failure: no answer, a status other than 200, a body over 4 MiB, not a PNG, JPEG or WebP.
std::optional<Picture> account_picture(const std::string& url);

}  // namespace bluesky::pictures
