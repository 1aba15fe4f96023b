// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/speech.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <mutex>
#include <vector>

namespace {

constexpr size_t kMaxPinyin = 400;
constexpr int kWordsPerMinute = 150;
constexpr int kBitRate = 64;

std::mutex gSpeechMutex;
int gSampleRate = 0;  // 0: not started, -1: could not start

bool ValidPinyin(const std::string& pinyin) {
    if (pinyin.empty() || pinyin.size() > kMaxPinyin) return false;
    for (char c : pinyin)
        if (!((c >= 'a' && c <= 'z') || (c >= '1' && c <= '5') || c == ' ')) return false;
    return true;
}

int CollectSamples(short* wav, int count, espeak_EVENT* events) {
    if (wav && count > 0 && events) {
        auto* out = static_cast<std::vector<short>*>(events->user_data);
        out->insert(out->end(), wav, wav + count);
    }
    return 0;
}

// Starts espeak-ng once; the caller holds gSpeechMutex.
bool StartSynthesiser() {
    if (gSampleRate == 0) {
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0 || espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK) {
            gSampleRate = -1;
            return false;
        }
        espeak_SetSynthCallback(CollectSamples);
        espeak_SetParameter(espeakRATE, kWordsPerMinute, 0);
        gSampleRate = rate;
    }
    return gSampleRate > 0;
}

Bytes EncodeMp3(const std::vector<short>& samples, int sampleRate) {
    lame_t lame = lame_init();
    if (!lame) return {};
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, kBitRate);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 0);
    Bytes out;
    if (lame_init_params(lame) >= 0) {
        out.resize(samples.size() * 5 / 4 + 7200 + 7200);
        const int n = lame_encode_buffer(lame, samples.data(), samples.data(),
                                         static_cast<int>(samples.size()), out.data(),
                                         static_cast<int>(out.size()));
        int tail = -1;
        if (n >= 0)
            tail = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
        if (n < 0 || tail < 0)
            out.clear();
        else
            out.resize(static_cast<size_t>(n + tail));
    }
    lame_close(lame);
    return out;
}

}  // namespace

Bytes SpeakPinyin(const std::string& pinyin) {
    if (!ValidPinyin(pinyin)) return {};
    std::vector<short> samples;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(gSpeechMutex);
        if (!StartSynthesiser()) return {};
        rate = gSampleRate;
        if (espeak_Synth(pinyin.c_str(), pinyin.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                         nullptr, &samples) != EE_OK)
            return {};
        espeak_Synchronize();
    }
    if (samples.empty()) return {};
    return EncodeMp3(samples, rate);
}

void ShutDownSpeech() {
    std::lock_guard<std::mutex> lock(gSpeechMutex);
    if (gSampleRate > 0) espeak_Terminate();
    gSampleRate = 0;
}
