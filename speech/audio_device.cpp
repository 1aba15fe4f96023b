// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "speech/mp3_stream.h"
#include "speech/shared_library.h"

namespace {

// The output: 44100 Hz, two channels, signed 16 bits, about 23 ms per
// buffer: short enough that a click is heard at once.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;
// Frames decoded at a time, in the clip's own format.
constexpr size_t kDecodeFrames = 1152;
// Clips heard at once: each holds a file and a decoder, and a burst of clicks
// must not take every descriptor of the process. The oldest gives way.
constexpr size_t kMaxVoices = 8;
// The mix is kept below full scale: where clips add up beyond it, the whole
// output is turned down at once, and back up slowly once there is room.
constexpr float kCeiling = 32000;
constexpr float kRelease = 1.02f;  // per buffer, about 0.8 s from half to full

struct Sdl {
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
    decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_LockAudioDevice) lockAudioDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) unlockAudioDevice = nullptr;
    decltype(&SDL_NewAudioStream) newAudioStream = nullptr;
    decltype(&SDL_AudioStreamPut) audioStreamPut = nullptr;
    decltype(&SDL_AudioStreamGet) audioStreamGet = nullptr;
    decltype(&SDL_AudioStreamAvailable) audioStreamAvailable = nullptr;
    decltype(&SDL_AudioStreamFlush) audioStreamFlush = nullptr;
    decltype(&SDL_FreeAudioStream) freeAudioStream = nullptr;
};

const Sdl* LoadSdl() {
    static const Sdl* loaded = []() -> const Sdl* {
        static Sdl f;
        void* handle = LoadAudioLibrary(
            "LINDQUA_SDL2_LIBRARY", "libSDL2-2.0.so.0",
            {{"SDL_SetHint", reinterpret_cast<void**>(&f.setHint)},
             {"SDL_InitSubSystem", reinterpret_cast<void**>(&f.initSubSystem)},
             {"SDL_QuitSubSystem", reinterpret_cast<void**>(&f.quitSubSystem)},
             {"SDL_OpenAudioDevice", reinterpret_cast<void**>(&f.openAudioDevice)},
             {"SDL_CloseAudioDevice", reinterpret_cast<void**>(&f.closeAudioDevice)},
             {"SDL_GetAudioDeviceStatus", reinterpret_cast<void**>(&f.getAudioDeviceStatus)},
             {"SDL_PauseAudioDevice", reinterpret_cast<void**>(&f.pauseAudioDevice)},
             {"SDL_LockAudioDevice", reinterpret_cast<void**>(&f.lockAudioDevice)},
             {"SDL_UnlockAudioDevice", reinterpret_cast<void**>(&f.unlockAudioDevice)},
             {"SDL_NewAudioStream", reinterpret_cast<void**>(&f.newAudioStream)},
             {"SDL_AudioStreamPut", reinterpret_cast<void**>(&f.audioStreamPut)},
             {"SDL_AudioStreamGet", reinterpret_cast<void**>(&f.audioStreamGet)},
             {"SDL_AudioStreamAvailable", reinterpret_cast<void**>(&f.audioStreamAvailable)},
             {"SDL_AudioStreamFlush", reinterpret_cast<void**>(&f.audioStreamFlush)},
             {"SDL_FreeAudioStream", reinterpret_cast<void**>(&f.freeAudioStream)}});
        return handle ? &f : nullptr;
    }();
    return loaded;
}

// A playing clip: its stream, decoded a block at a time, and the converter
// that resamples it to the output's format.
struct Voice {
    VoiceId id;
    Mp3Stream* stream;             // null once the whole clip has been decoded
    SDL_AudioStream* converter;    // null once its last samples have been mixed
    int rate, channels;            // what the converter takes
    std::vector<int16_t> pending;  // converted samples of a format the clip has left
};

// Touched by the audio thread inside the callback, and by others only while
// they hold the device's lock.
struct Output {
    const Sdl* sdl = nullptr;
    SDL_AudioDeviceID device = 0;
    std::vector<Voice> voices;
    std::vector<int16_t> decoded;    // one block of a clip, in its own format
    std::vector<int16_t> converted;  // one buffer of a clip, in the output's
    std::vector<int32_t> sum;
    VoiceId lastId = 0;
    bool running = false;  // unpaused at the first clip
    float gain = 1;        // of the mix, below 1 while clips add up past the ceiling
};
// Never destroyed: the audio thread may still be mixing while the process
// exits, after static destructors have run.
Output& output = *new Output;
std::mutex openMutex;

// Where a clip changes its format: what the converter still holds is kept
// aside, and a new converter takes the rest.
bool ChangeFormat(Voice& voice) {
    const Sdl& sdl = *output.sdl;
    sdl.audioStreamFlush(voice.converter);
    const int left = std::max(sdl.audioStreamAvailable(voice.converter), 0);
    const size_t kept = voice.pending.size();
    voice.pending.resize(kept + size_t(left) / sizeof(int16_t));
    const int got = sdl.audioStreamGet(voice.converter, voice.pending.data() + kept, left);
    voice.pending.resize(kept + size_t(std::max(got, 0)) / sizeof(int16_t));
    sdl.freeAudioStream(voice.converter);
    voice.rate = Mp3StreamRate(voice.stream);
    voice.channels = Mp3StreamChannels(voice.stream);
    voice.converter = sdl.newAudioStream(AUDIO_S16SYS, Uint8(voice.channels), voice.rate,
                                         AUDIO_S16SYS, kChannels, kRate);
    return voice.converter != nullptr;
}

// Converted samples of the voice into output.converted, up to bytes; what it
// gave. A clip decoded to its end gives its stream back at once, so nothing
// of its file or decoder is held while its last samples play out.
int Pull(Voice& voice, int bytes) {
    const Sdl& sdl = *output.sdl;
    const size_t wanted = size_t(bytes) / sizeof(int16_t);
    const size_t early = std::min(voice.pending.size(), wanted);
    std::copy(voice.pending.begin(), voice.pending.begin() + long(early), output.converted.begin());
    voice.pending.erase(voice.pending.begin(), voice.pending.begin() + long(early));
    bytes -= int(early * sizeof(int16_t));
    while (voice.stream && sdl.audioStreamAvailable(voice.converter) < bytes) {
        const size_t got = ReadMp3Frames(voice.stream, output.decoded.data(), kDecodeFrames);
        if (got > 0)
            sdl.audioStreamPut(voice.converter, output.decoded.data(),
                               int(got * size_t(voice.channels) * sizeof(int16_t)));
        const bool changed = Mp3StreamRate(voice.stream) != voice.rate ||
                             Mp3StreamChannels(voice.stream) != voice.channels;
        if (Mp3StreamEnded(voice.stream) || (changed && !ChangeFormat(voice))) {
            if (voice.converter) sdl.audioStreamFlush(voice.converter);
            CloseMp3Stream(voice.stream);
            voice.stream = nullptr;
        }
    }
    if (!voice.converter) return int(early * sizeof(int16_t));
    const int got = sdl.audioStreamGet(voice.converter, output.converted.data() + early, bytes);
    return int(early * sizeof(int16_t)) + std::max(got, 0);
}

// Adds up every clip as it plays. A clip whose last samples went out counts
// as playing until the next call, by which time the buffer holding them has
// gone to the output.
void Mix(void*, Uint8* stream, int length) {
    const size_t frames = size_t(length) / (sizeof(int16_t) * kChannels);
    const size_t samples = frames * kChannels;
    if (output.converted.size() < samples) output.converted.resize(samples);
    output.sum.assign(samples, 0);
    for (size_t i = 0; i < output.voices.size();) {
        Voice& voice = output.voices[i];
        if (!voice.converter && voice.pending.empty()) {
            output.voices.erase(output.voices.begin() + long(i));
            continue;
        }
        const int bytes = int(samples * sizeof(int16_t));
        const size_t got = size_t(Pull(voice, bytes)) / sizeof(int16_t);
        for (size_t s = 0; s < got; ++s) output.sum[s] += output.converted[s];
        if (!voice.stream && int(got * sizeof(int16_t)) < bytes) {
            if (voice.converter) output.sdl->freeAudioStream(voice.converter);
            voice.converter = nullptr;
            voice.pending.clear();
        }
        ++i;
    }
    int peak = 0;
    for (int32_t v : output.sum) peak = std::max(peak, std::abs(v));
    const float room = peak > kCeiling ? kCeiling / float(peak) : 1.0f;
    // Down at once where the clips would pass the ceiling, up by a little per
    // buffer: never above what this buffer leaves room for.
    float from = output.gain, to = std::min({1.0f, room, from * kRelease});
    if (room < from) from = to = room;
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    for (size_t s = 0; s < samples; ++s) {
        const float gain = from == to ? from : from + (to - from) * float(s) / float(samples);
        const float value = gain == 1.0f ? float(output.sum[s]) : float(output.sum[s]) * gain;
        out[s] = int16_t(std::clamp(std::lround(value), -32768L, 32767L));
    }
    output.gain = to;
}

class DeviceLock {
public:
    DeviceLock() { output.sdl->lockAudioDevice(output.device); }
    ~DeviceLock() { output.sdl->unlockAudioDevice(output.device); }
};

// Whether the open output has failed (SDL stops a device whose writes fail,
// a full disk or an unplugged card) and will play nothing more.
bool OutputFailed() {
    return output.device != 0 &&
           output.sdl->getAudioDeviceStatus(output.device) == SDL_AUDIO_STOPPED;
}

// Closes a failed output and drops what it was playing, so that the next
// clip opens a new one.
void CloseFailedOutput() {
    output.sdl->closeAudioDevice(output.device);  // its thread has ended on return
    output.device = 0;
    output.running = false;
    for (Voice& voice : output.voices) {
        CloseMp3Stream(voice.stream);
        if (voice.converter) output.sdl->freeAudioStream(voice.converter);
    }
    output.voices.clear();
    output.gain = 1;
}

}  // namespace

bool EnsureAudioDevice() {
    std::lock_guard lock(openMutex);
    if (OutputFailed()) CloseFailedOutput();
    if (output.device != 0) return true;
    const Sdl* sdl = LoadSdl();
    if (!sdl) return false;
    // SDL would otherwise catch SIGINT and SIGTERM for an event loop we do not run,
    // and the program could no longer be ended by a signal.
    sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->initSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    wanted.samples = kBufferFrames;
    wanted.callback = Mix;
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = sdl->openAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        sdl->quitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    output.sdl = sdl;
    output.decoded.resize(kDecodeFrames * kChannels);
    output.converted.reserve(size_t(obtained.samples) * kChannels);
    output.sum.reserve(size_t(obtained.samples) * kChannels);
    output.device = device;
    // Left paused until the first clip is queued, so that the first buffer
    // the output asks for already holds its beginning.
    return true;
}

VoiceId StartVoice(Mp3Stream* stream) {
    if (!stream) return 0;
    if (!EnsureAudioDevice()) {
        CloseMp3Stream(stream);
        return 0;
    }
    const int rate = Mp3StreamRate(stream), channels = Mp3StreamChannels(stream);
    SDL_AudioStream* converter = output.sdl->newAudioStream(AUDIO_S16SYS, Uint8(channels), rate,
                                                            AUDIO_S16SYS, kChannels, kRate);
    if (!converter) {
        CloseMp3Stream(stream);
        return 0;
    }
    VoiceId id = 0;
    std::vector<Voice> displaced;
    {
        DeviceLock lock;
        id = ++output.lastId;
        while (output.voices.size() >= kMaxVoices) {
            displaced.push_back(std::move(output.voices.front()));
            output.voices.erase(output.voices.begin());
        }
        output.voices.push_back({id, stream, converter, rate, channels, {}});
    }
    for (Voice& voice : displaced) {
        CloseMp3Stream(voice.stream);
        if (voice.converter) output.sdl->freeAudioStream(voice.converter);
    }
    std::lock_guard open(openMutex);
    if (!output.running) output.sdl->pauseAudioDevice(output.device, 0);
    output.running = true;
    return id;
}

// A voice other than 0 exists only once the output is open. On an output
// that has failed, nothing plays.
bool VoicePlaying(VoiceId voice) {
    if (voice == 0) return false;
    {
        std::lock_guard open(openMutex);
        if (OutputFailed()) return false;
    }
    DeviceLock lock;
    return std::any_of(output.voices.begin(), output.voices.end(),
                       [voice](const Voice& v) { return v.id == voice; });
}

void StopVoice(VoiceId voice) {
    if (voice == 0) return;
    Voice stopped{};
    {
        DeviceLock lock;
        auto found = std::find_if(output.voices.begin(), output.voices.end(),
                                  [voice](const Voice& v) { return v.id == voice; });
        if (found == output.voices.end()) return;
        stopped = std::move(*found);
        output.voices.erase(found);
    }
    CloseMp3Stream(stopped.stream);
    if (stopped.converter) output.sdl->freeAudioStream(stopped.converter);
}
