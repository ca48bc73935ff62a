#pragma once

#include <string>

namespace devservice {

// A small PNG picture whose colours follow from the seed: the same seed, the same picture.
// Avatars are a disc on a square; other pictures a band across a field.
std::string picture(const std::string& seed, int width, int height, bool avatar);

}  // namespace devservice
