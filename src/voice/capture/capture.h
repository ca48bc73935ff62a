#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/audio/audio.h"
#include "voice/capture/channel.h"
#include "voice/capture/pcm.h"

// One recording of the default microphone on a thread of its own: a mono 16-bit signal of at
// most 16 kHz and four minutes, handed back as a WAV file once it is told to stop.
namespace voice::capture {

struct Unit {};

// The input stream runs. Sent at most once, before anything else.
struct Started {};

// The finished recording: a WAV file and its length in whole seconds, rounded up.
struct Done {
    std::vector<std::uint8_t> wav;
    std::uint32_t seconds = 0;
};

using Event = std::variant<Started, Done>;

// Why a capture ended early: one sentence for the person, and what the system said, if
// anything, which is never shown.
struct Failure {
    std::string message;
    std::string cause;
};

// What the capture reports: an event or a failure.
using Item = std::variant<Event, Failure>;

struct Capture {
    // One message asks the capture to finish; dropping every sender ends it without a word.
    Sender<Unit> stop;
    // At most two waiting items.
    Receiver<Item> events;
};

// Starts a capture of the system's default input and returns at once; every outcome arrives
// on `Capture::events`.
Capture start();
// The same on another audio host, with another time limit (tests).
Capture start(std::shared_ptr<platform::audio::Host> host,
              std::chrono::seconds limit = std::chrono::seconds(Pcm::kSeconds));

// The finished recording of `pcm`, or why there is none.
std::variant<Done, Failure> finish(const Pcm& pcm);

// The sentences a capture fails with.
namespace texts {
inline constexpr const char* kNoDevice = "Connect a microphone to dictate.";
inline constexpr const char* kNoConfig = "Check your microphone in system settings.";
inline constexpr const char* kFormat = "Choose another microphone in system settings.";
inline constexpr const char* kBuild = "Check microphone access in system settings.";
inline constexpr const char* kStart = "Couldn’t start the microphone.";
inline constexpr const char* kDisconnected = "The microphone disconnected. Try again.";
inline constexpr const char* kUnreadable = "Couldn’t read the recording.";
inline constexpr const char* kSilent =
    "No sound came through. Check your microphone and allow microphone access in system "
    "settings.";
}  // namespace texts

}  // namespace voice::capture
