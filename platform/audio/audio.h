#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Audio input from the system's default microphone, and the WAV writer. The host names the
// default input device; the device gives its own configuration and builds an input stream of
// it; the stream hands its buffers of interleaved samples to a data callback on the audio
// system's thread and reports trouble (an error, the device going away) to an error callback.
namespace platform::audio {

// How a device delivers its samples. `Other` stands for every kind the host can name but no
// stream of ours reads (24-bit packed, A-law, ...).
enum class SampleType : std::uint8_t { I8, U8, I16, U16, I24, I32, U32, I64, U64, F32, F64, Other };

struct Config {
    std::uint32_t rate = 0;      // frames per second
    std::uint16_t channels = 0;  // interleaved values per frame
    SampleType type = SampleType::Other;
    bool operator==(const Config&) const = default;
};

struct Callbacks {
    // One buffer of interleaved samples of the stream's type, as bytes in the machine's order.
    // Called on the audio system's thread: it must not block.
    std::function<void(std::span<const std::byte>)> data;
    // The stream failed or its device went away. May be called more than once.
    std::function<void()> error;
};

// A built input stream. Destroying it stops the capture: no callback runs once the destructor
// has returned.
class Stream {
public:
    virtual ~Stream() = default;
    // Starts delivering buffers; false when the system refused.
    virtual bool start() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    // The configuration the device records in by default; none when the system refused.
    virtual std::optional<Config> default_config() = 0;
    // An input stream of `config` (with the system's default buffer size); none when refused.
    virtual std::unique_ptr<Stream> build(const Config& config, Callbacks callbacks) = 0;
};

class Host {
public:
    virtual ~Host() = default;
    // The system's default input device; none when there is no microphone or no sound server.
    virtual std::unique_ptr<Device> default_input() = 0;
};

// The system's audio host: Qt Multimedia on the sound server (PulseAudio or PipeWire). It
// keeps one connection to the server per process, made at its first use, and needs the
// process's Qt application object; without one it names no device.
std::shared_ptr<Host> system_host();

// A RIFF/WAVE file with the canonical 44-byte header: PCM, one channel, 16 bits per sample at
// `rate`, then the samples as little-endian values.
std::vector<std::uint8_t> wav(std::span<const std::int16_t> samples, std::uint32_t rate);

}  // namespace platform::audio
