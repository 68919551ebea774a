// The media module's one exported symbol: the table of what it offers.

#include <host/media_module_api.h>

#include <host/TAlsaSink.h>
#include <host/TWavSink.h>
#include <host/album/embedded_picture.h>

namespace {

const TMediaEntryPoints kEntryPoints = {
    [](const std::string& device) -> TAudioSink* { return new TAlsaSink(device); },
    [](const std::string& device) { return TAlsaSink::DeviceAvailable(device); },
    [](const std::string& folder, const std::string& bits) -> TAudioSink* {
        return new TWavSink(folder, bits);
    },
    read_embedded_picture,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const TMediaEntryPoints* kestrune_media_entry_points() {
    return &kEntryPoints;
}
