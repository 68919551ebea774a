#include <host/sink_registry.h>

#include <host/TAlsaSink.h>
#include <host/TNullSink.h>
#include <host/TSilentSink.h>
#include <host/TWavSink.h>

#include <filesystem>

namespace {

std::unique_ptr<TAudioSink> make_alsa(const std::string& device, const std::string&, std::string&) {
    return std::make_unique<TAlsaSink>(device.empty() ? std::string("default") : device);
}

std::unique_ptr<TAudioSink> make_null(const std::string&, const std::string&, std::string&) {
    return std::make_unique<TNullSink>();
}

std::unique_ptr<TAudioSink> make_silent(const std::string&, const std::string&, std::string&) {
    return std::make_unique<TSilentSink>();
}

std::unique_ptr<TAudioSink> make_wav(const std::string& folder, const std::string& bits, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        error =
            "cannot create folder " + folder + ": " + (made ? made.message() : std::string("not a folder"));
        return nullptr;
    }
    return std::make_unique<TWavSink>(folder, bits);
}

} // namespace

const std::vector<TSinkKind>& sink_kinds() {
    static const std::vector<TSinkKind> kinds = {
        {"--device", "NAME", "play on ALSA device NAME (default: \"default\")", make_alsa},
        {"--null", nullptr, "decode every track and discard the sound", make_null},
        {"--silent", nullptr, "play in real time without sound", make_silent},
        {"--out", "DIR",
         "write each track to DIR as a WAV file, \"NN - name.wav\", in the source's bit depth", make_wav},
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
