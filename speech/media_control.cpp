// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/media_control.h"

#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech/audio_device.h"
#include "speech/mp3_stream.h"
#include "speech/system_path.h"

namespace {

// What an open device holds: its file's name, and while it plays, the one
// stream decoding it. Devices are never closed by the program, so an ended
// one must cost no more than its name.
struct Device {
    std::string path;
    Mp3Stream* opened = nullptr;  // from "open" until the first "play"
    VoiceId voice = 0;            // the playback started last
};

std::mutex devicesMutex;
// Never destroyed: devices stay open, with what they hold, until the process ends.
std::map<Text, Device>& Devices() {
    static auto* devices = new std::map<Text, Device>;
    return *devices;
}

void Release(Device& device) {
    StopVoice(device.voice);
    device.voice = 0;
    CloseMp3Stream(device.opened);
    device.opened = nullptr;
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

int OpenDevice(const std::string& path, const Text& alias) {
    if (path.empty() || alias.empty()) return kMediaUnknownCommand;
    if (Devices().count(alias)) return kMediaAliasInUse;
    if (!EnsureAudioDevice()) return kMediaNoAudio;
    // Opening reads no further than the first frame: a click never waits on
    // the rest of the file, however large.
    Device device{path};
    device.opened = OpenMp3Stream(device.path);
    if (!device.opened) return kMediaCannotOpen;
    Devices().emplace(alias, std::move(device));
    return kMediaOk;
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
    return OpenDevice(ToSystemPath(file), alias);
}

// Starts the device's clip from its beginning, unless it is still playing.
int Start(Device& device) {
    if (VoicePlaying(device.voice)) return kMediaOk;
    Mp3Stream* stream = device.opened ? device.opened : OpenMp3Stream(device.path);
    device.opened = nullptr;
    device.voice = StartVoice(stream);
    return device.voice != 0 ? kMediaOk : kMediaPlayFailed;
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

int MediaOpenSystemFile(const std::string& path, const Text& alias) {
    std::lock_guard lock(devicesMutex);
    return OpenDevice(path, alias);
}

int MediaCommand(const Text& command) {
    std::vector<Text> words;
    if (!SplitWords(command, &words) || words.empty()) return kMediaUnknownCommand;
    const Text& verb = words[0];

    VoiceId voice = 0;
    {
        std::lock_guard lock(devicesMutex);
        if (EqualsIgnoringCase(verb, "open")) return Open(words);
        if (EqualsIgnoringCase(verb, "close")) return Close(words);
        if (!EqualsIgnoringCase(verb, "play")) return kMediaUnknownCommand;
        bool wait = words.size() == 3 && EqualsIgnoringCase(words[2], "wait");
        if (words.size() != 2 && !wait) return kMediaUnknownCommand;
        auto found = Devices().find(words[1]);
        if (found == Devices().end()) return kMediaNoSuchDevice;
        if (int result = Start(found->second); result != kMediaOk || !wait) return result;
        voice = found->second.voice;
    }
    // "wait": poll outside the lock so that other callers are not held up.
    while (VoicePlaying(voice)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return kMediaOk;
}
