// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/media_control.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "speech/audio_device.h"
#include "speech/system_path.h"

namespace {

// Clips larger than this are refused rather than read into memory.
constexpr std::streamoff kMaxClipBytes = 256 << 20;

struct Device {
    std::vector<unsigned char> encoded;  // the file as read at open, decoded again on replay
    Mix_Chunk* chunk = nullptr;          // decoded samples while needed
    int channel = -1;                    // the channel of the last play
    bool played = false;
};

std::mutex devicesMutex;
std::map<Text, Device>& Devices() {
    static std::map<Text, Device> devices;
    return devices;
}

Mix_Chunk* Decode(const std::vector<unsigned char>& encoded) {
    if (encoded.empty()) return nullptr;
    SDL_RWops* source = SDL_RWFromConstMem(encoded.data(), int(encoded.size()));
    return source ? Mix_LoadWAV_RW(source, 1) : nullptr;
}

bool IsPlaying(const Device& device) {
    return device.chunk && device.channel >= 0 && Mix_Playing(device.channel) &&
           Mix_GetChunk(device.channel) == device.chunk;
}

void Release(Device& device) {
    if (IsPlaying(device)) Mix_HaltChannel(device.channel);
    if (device.chunk) Mix_FreeChunk(device.chunk);
    device.chunk = nullptr;
}

// Devices that played to their end keep only their file, so open devices that
// are never closed do not hold their decoded samples forever.
void DropFinishedSamples() {
    for (auto& [alias, device] : Devices())
        if (device.played && device.chunk && !IsPlaying(device)) Release(device);
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (size <= 0 || size > kMaxClipBytes) return false;
    file.seekg(0);
    out->resize(size_t(size));
    return bool(file.read(reinterpret_cast<char*>(out->data()), size));
}

bool EqualsIgnoringCase(const Text& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// Splits at blanks; a double-quoted word may hold blanks. Blanks and quotes
// are never the trail byte of a GBK character, so bytes can be scanned.
bool SplitWords(const Text& command, std::vector<Text>* words) {
    size_t i = 0;
    while (i < command.size()) {
        if (command[i] == ' ' || command[i] == '\t') {
            ++i;
        } else if (command[i] == '"') {
            size_t end = command.find('"', i + 1);
            if (end == Text::npos) return false;
            words->push_back(command.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = command.find_first_of(" \t", i);
            if (end == Text::npos) end = command.size();
            words->push_back(command.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

int Open(const std::vector<Text>& words) {
    Text file, alias;
    if (words.size() == 2) {
        file = alias = words[1];
    } else if (words.size() == 4 && EqualsIgnoringCase(words[2], "alias")) {
        file = words[1];
        alias = words[3];
    } else {
        return kMediaUnknownCommand;
    }
    if (file.empty() || alias.empty()) return kMediaUnknownCommand;
    if (Devices().count(alias)) return kMediaAliasInUse;
    if (!EnsureAudioDevice()) return kMediaNoAudio;
    Device device;
    if (!ReadWholeFile(ToSystemPath(file), &device.encoded)) return kMediaCannotOpen;
    device.chunk = Decode(device.encoded);
    if (!device.chunk) return kMediaCannotOpen;
    Devices().emplace(alias, std::move(device));
    return kMediaOk;
}

// Starts the device's clip; the channel playing it is written to *channel.
int Start(Device& device) {
    if (IsPlaying(device)) return kMediaOk;
    if (!device.chunk) device.chunk = Decode(device.encoded);
    if (!device.chunk) return kMediaPlayFailed;
    int channel = Mix_PlayChannel(-1, device.chunk, 0);
    if (channel < 0) {
        // Every channel is busy: one more clip at once needs more of them.
        int count = Mix_AllocateChannels(-1);
        Mix_AllocateChannels(count > 0 ? count * 2 : 8);
        channel = Mix_PlayChannel(-1, device.chunk, 0);
    }
    if (channel < 0) return kMediaPlayFailed;
    device.channel = channel;
    device.played = true;
    return kMediaOk;
}

int Close(const std::vector<Text>& words) {
    if (words.size() != 2) return kMediaUnknownCommand;
    if (EqualsIgnoringCase(words[1], "all")) {
        for (auto& [alias, device] : Devices()) Release(device);
        Devices().clear();
        return kMediaOk;
    }
    auto found = Devices().find(words[1]);
    if (found == Devices().end()) return kMediaNoSuchDevice;
    Release(found->second);
    Devices().erase(found);
    return kMediaOk;
}

}  // namespace

int MediaCommand(const Text& command) {
    std::vector<Text> words;
    if (!SplitWords(command, &words) || words.empty()) return kMediaUnknownCommand;
    const Text& verb = words[0];

    int channel = -1;
    Mix_Chunk* chunk = nullptr;
    {
        std::lock_guard lock(devicesMutex);
        DropFinishedSamples();
        if (EqualsIgnoringCase(verb, "open")) return Open(words);
        if (EqualsIgnoringCase(verb, "close")) return Close(words);
        if (!EqualsIgnoringCase(verb, "play")) return kMediaUnknownCommand;
        bool wait = words.size() == 3 && EqualsIgnoringCase(words[2], "wait");
        if (words.size() != 2 && !wait) return kMediaUnknownCommand;
        auto found = Devices().find(words[1]);
        if (found == Devices().end()) return kMediaNoSuchDevice;
        if (int result = Start(found->second); result != kMediaOk || !wait) return result;
        channel = found->second.channel;
        chunk = found->second.chunk;
    }
    // "wait": poll outside the lock so that other callers are not held up.
    for (;;) {
        {
            std::lock_guard lock(devicesMutex);
            if (!Mix_Playing(channel) || Mix_GetChunk(channel) != chunk) return kMediaOk;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
