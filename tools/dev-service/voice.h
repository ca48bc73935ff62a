#pragma once

#include <string>

#include "answer.h"

namespace devservice {

// What the stand-in hears in a recording sent for transcription: the audio must be a 16-bit
// mono WAV of at most 16 kHz, whole, whose length `seconds` gives rounded up. A recording with
// sound in it comes back as `transcript` with its duration, so that a caller can tell the audio
// arrived whole; a near-silent one as an empty text, as a real service that heard nothing.
Answer hear(const std::string& audio, const Json& seconds, const std::string& transcript);

}  // namespace devservice
