#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace voice::capture {

// The recording as it grows: the device's frames mixed down to one channel and thinned out to
// at most 16 kHz, as signed 16-bit samples. Shared between the capture thread and the audio
// system's callback behind one lock.
struct Pcm {
    static constexpr std::uint32_t kMaxRate = 16000;
    static constexpr std::uint32_t kSeconds = 240;  // the longest recording

    std::vector<std::int16_t> samples;
    std::size_t channels = 0;
    std::size_t summed = 0;
    std::uint32_t rate = 0;
    std::uint32_t target = 0;
    std::uint32_t phase = 0;
    float sum = 0;

    // A recording of a device with `channels` values per frame at `rate` frames per second,
    // its whole sample vector reserved up front so that appending never allocates.
    static Pcm make(std::size_t channels, std::uint32_t rate);

    // The most samples the recording holds: four minutes at the output rate.
    std::size_t cap() const { return static_cast<std::size_t>(target) * kSeconds; }

    // Appends what one buffer of interleaved values yields. Each output sample is the average
    // of every value of the frames since the one before (a box filter), taken whenever the
    // phase passes the device rate, so outputs spread evenly at `target` per second.
    template <class S>
    void push(std::span<const S> values);

    // One input value as a float in [-1, 1) (floats as they come); a NaN counts as silence.
    template <class S>
    static float normalised(S value);
};

template <class S>
float Pcm::normalised(S value) {
    if constexpr (std::is_same_v<S, float>) {
        return std::isnan(value) ? 0.0f : value;
    } else if constexpr (std::is_same_v<S, double>) {
        return std::isnan(value) ? 0.0f : static_cast<float>(value);
    } else if constexpr (std::is_same_v<S, std::int16_t>) {
        return static_cast<float>(value) / 32768.0f;
    } else if constexpr (std::is_same_v<S, std::int32_t>) {
        return static_cast<float>(value) / 2147483648.0f;
    } else {
        static_assert(std::is_same_v<S, std::uint16_t>, "a sample type the capture reads");
        return (static_cast<float>(value) - 32768.0f) / 32768.0f;
    }
}

template <class S>
void Pcm::push(std::span<const S> values) {
    if (channels == 0) return;
    const std::size_t frames = values.size() / channels;
    const std::size_t limit = cap();
    for (std::size_t f = 0; f < frames; ++f) {
        if (samples.size() >= limit) return;
        for (std::size_t c = 0; c < channels; ++c) sum += normalised(values[f * channels + c]);
        summed += channels;
        phase += target;
        if (phase < rate) continue;
        float v = sum / static_cast<float>(summed) * 32767.0f;
        // Saturated before rounding, so that no value out of range reaches the conversion;
        // a sum spoilt by opposite infinities counts as silence.
        if (std::isnan(v)) v = 0;
        v = std::fmin(std::fmax(v, -32768.0f), 32767.0f);
        samples.push_back(static_cast<std::int16_t>(std::round(v)));
        phase -= rate;
        sum = 0;
        summed = 0;
    }
}

}  // namespace voice::capture
