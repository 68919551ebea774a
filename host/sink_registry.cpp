/*
 * Holds the table of sink kinds and picks from it. An option is looked up by its text with
 * find_sink_kind; without one, default_sink_kind ranks the kinds by priority and takes the first
 * that is available. The chosen kind's make function then creates the sink. The table is a static
 * that lives to the end of the program, so pointers and references into it stay valid.
 */
#include <host/sink_registry.h>

#include <host/TNullSink.h>
#include <host/TSilentSink.h>
#include <host/media_module.h>

#include <algorithm>
#include <filesystem>

namespace {

std::unique_ptr<TAudioSink> make_alsa(const std::string& device, const std::string&, std::string& error) {
    return make_alsa_sink(device.empty() ? std::string("default") : device, error);
}

bool alsa_available() {
    return alsa_device_available("default");
}

std::unique_ptr<TAudioSink> make_null(const std::string&, const std::string&, std::string&) {
    return std::make_unique<TNullSink>();
}

std::unique_ptr<TAudioSink> make_silent(const std::string&, const std::string&, std::string&) {
    return std::make_unique<TSilentSink>();
}

// The folder is created with its parents before the sink is made; one that exists already is no
// error.
std::unique_ptr<TAudioSink> make_wav(const std::string& folder, const std::string& bits, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        error =
            "cannot create folder " + folder + ": " + (made ? made.message() : std::string("not a folder"));
        return nullptr;
    }
    return make_wav_sink(folder, bits, error);
}

} // namespace

const std::vector<TSinkKind>& sink_kinds() {
    // The priorities make ALSA the default and --null its fallback. The two kinds with 0 are left
    // out of the default choice and need their option.
    static const std::vector<TSinkKind> kinds = {
        {"--device", "NAME", "a name", "play on ALSA device NAME (default: \"default\")", 2, alsa_available,
         "playing on ALSA device \"default\"", make_alsa},
        {"--null", nullptr, nullptr, "decode every track and discard the sound", 1, nullptr,
         "no audio device can be opened; decoding without output (as with --null)", make_null},
        {"--silent", nullptr, nullptr, "play in real time without sound", 0, nullptr, nullptr, make_silent},
        {"--out", "DIR", "a folder",
         "write each track to DIR as a WAV file, \"NN - name.wav\", in the source's bit depth", 0, nullptr,
         nullptr, make_wav},
    };
    return kinds;
}

const TSinkKind* find_sink_kind(const std::string& option) {
    for (const TSinkKind& kind : sink_kinds()) {
        if (option == kind.option) {
            return &kind;
        }
    }
    return nullptr;
}

// The result refers into kinds, which must therefore outlive it and must not be empty.
const TSinkKind& choose_sink_kind(const std::vector<TSinkKind>& kinds, bool probe, bool& fellBack) {
    std::vector<const TSinkKind*> ranked;
    for (const TSinkKind& kind : kinds) {
        if (kind.priority > 0) {
            ranked.push_back(&kind);
        }
    }
    // Stable, so that kinds of equal priority keep their table order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const TSinkKind* a, const TSinkKind* b) { return a->priority > b->priority; });
    fellBack = false;
    for (const TSinkKind* kind : ranked) {
        // Without a probe the first ranked kind is taken unasked. With one, a closed ALSA device
        // leads on to --null, which has no check and so ends the search with fellBack true.
        if (!probe || kind->available == nullptr || kind->available()) {
            return *kind;
        }
        fellBack = true;
    }
    // Nothing is available: the first choice, which will say why it cannot play.
    fellBack = false;
    // If no kind has a priority above 0, the first of the table is taken.
    return ranked.empty() ? kinds.front() : *ranked.front();
}

const TSinkKind& default_sink_kind(bool probe, bool& fellBack) {
    return choose_sink_kind(sink_kinds(), probe, fellBack);
}
