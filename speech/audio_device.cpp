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

struct Sdl {
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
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
    Mp3Stream* stream;           // null once the whole clip has been decoded
    SDL_AudioStream* converter;  // null once its last samples have been mixed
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
};
// Never destroyed: the audio thread may still be mixing while the process
// exits, after static destructors have run.
Output& output = *new Output;
std::mutex openMutex;

// Converted samples of the voice into output.converted, up to bytes; what it
// gave. A clip decoded to its end gives its stream back at once, so nothing
// of its file or decoder is held while its last samples play out.
int Pull(Voice& voice, int bytes) {
    const Sdl& sdl = *output.sdl;
    while (voice.stream && sdl.audioStreamAvailable(voice.converter) < bytes) {
        const size_t got = ReadMp3Frames(voice.stream, output.decoded.data(), kDecodeFrames);
        const int channels = Mp3StreamChannels(voice.stream);
        if (got > 0)
            sdl.audioStreamPut(voice.converter, output.decoded.data(),
                               int(got * size_t(channels) * sizeof(int16_t)));
        if (got < kDecodeFrames) {
            sdl.audioStreamFlush(voice.converter);
            CloseMp3Stream(voice.stream);
            voice.stream = nullptr;
        }
    }
    const int got = sdl.audioStreamGet(voice.converter, output.converted.data(), bytes);
    return std::max(got, 0);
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
        if (!voice.converter) {
            output.voices.erase(output.voices.begin() + long(i));
            continue;
        }
        const int bytes = int(samples * sizeof(int16_t));
        const size_t got = size_t(Pull(voice, bytes)) / sizeof(int16_t);
        for (size_t s = 0; s < got; ++s) output.sum[s] += output.converted[s];
        if (!voice.stream && int(got * sizeof(int16_t)) < bytes) {
            output.sdl->freeAudioStream(voice.converter);
            voice.converter = nullptr;
        }
        ++i;
    }
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    for (size_t s = 0; s < samples; ++s) out[s] = int16_t(std::clamp(output.sum[s], -32768, 32767));
}

class DeviceLock {
public:
    DeviceLock() { output.sdl->lockAudioDevice(output.device); }
    ~DeviceLock() { output.sdl->unlockAudioDevice(output.device); }
};

}  // namespace

bool EnsureAudioDevice() {
    std::lock_guard lock(openMutex);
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
    SDL_AudioStream* converter =
        output.sdl->newAudioStream(AUDIO_S16SYS, Uint8(Mp3StreamChannels(stream)),
                                   Mp3StreamRate(stream), AUDIO_S16SYS, kChannels, kRate);
    if (!converter) {
        CloseMp3Stream(stream);
        return 0;
    }
    VoiceId id = 0;
    {
        DeviceLock lock;
        id = ++output.lastId;
        output.voices.push_back({id, stream, converter});
    }
    std::lock_guard open(openMutex);
    if (!output.running) output.sdl->pauseAudioDevice(output.device, 0);
    output.running = true;
    return id;
}

// A voice other than 0 exists only once the output is open.
bool VoicePlaying(VoiceId voice) {
    if (voice == 0) return false;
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
        stopped = *found;
        output.voices.erase(found);
    }
    CloseMp3Stream(stopped.stream);
    if (stopped.converter) output.sdl->freeAudioStream(stopped.converter);
}
