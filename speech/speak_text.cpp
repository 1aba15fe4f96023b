#include "speech/speak_text.h"

namespace {
SpeechServices& Services() {
    static SpeechServices services;
    return services;
}
}  // namespace

void SetSpeechServices(const SpeechServices& services) { Services() = services; }

void SpeakText(const Text& text, const SpeakTextOptions& options) {
    (void)text;
    (void)options;
}
