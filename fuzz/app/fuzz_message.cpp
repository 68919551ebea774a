// Feeds arbitrary bytes to BMessage::Unflatten, from a buffer and from a stream. Whatever is
// accepted must flatten and read back to the same message, and every value must be readable.

#include <app/Message.h>
#include <app/Messenger.h>
#include <support/DataIO.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Reads every value of every field through the typed finders.
void read_all(const BMessage& message) {
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 j = 0; j < count; j++) {
            const void* data;
            ssize_t size;
            check(message.FindData(name, type, j, &data, &size) == B_OK);
            if (type == B_STRING_TYPE) {
                const char* text;
                check(message.FindString(name, j, &text) == B_OK);
                check(strlen(text) < size_t(size));
            } else if (type == B_MESSAGE_TYPE) {
                BMessage nested;
                check(message.FindMessage(name, j, &nested) == B_OK);
            } else if (type == B_REF_TYPE) {
                entry_ref ref;
                check(message.FindRef(name, j, &ref) == B_OK);
            } else if (type == B_MESSENGER_TYPE) {
                BMessenger messenger;
                check(message.FindMessenger(name, j, &messenger) == B_OK);
                // Hostile addresses must never count as a live target.
                check(!messenger.IsValid());
            }
        }
    }
    int32 index;
    if (message.HasSpecifiers())
        check(message.GetCurrentSpecifier(&index) == B_OK);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    BMessage fromBuffer;
    status_t bufferStatus = fromBuffer.Unflatten(bytes, ssize_t(size));

    BMemoryIO stream(data, size);
    BMessage fromStream;
    status_t streamStatus = fromStream.Unflatten(&stream);
    check((bufferStatus == B_OK) == (streamStatus == B_OK));

    // The unsized form may only be given a buffer that holds what its header announces.
    if (size >= 12) {
        uint32 announced;
        memcpy(&announced, bytes + 8, 4);
        if (announced <= size) {
            BMessage unsized;
            check((unsized.Unflatten(bytes) == B_OK) == (bufferStatus == B_OK));
        }
    }

    if (bufferStatus != B_OK) {
        check(fromBuffer.IsEmpty());
        return 0;
    }
    check(fromBuffer.HasSameData(fromStream));
    read_all(fromBuffer);

    ssize_t flatSize = fromBuffer.FlattenedSize();
    check(flatSize > 0);
    std::vector<char> flat(static_cast<size_t>(flatSize));
    check(fromBuffer.Flatten(flat.data(), flatSize) == B_OK);
    BMessage again;
    check(again.Unflatten(flat.data(), flatSize) == B_OK);
    check(again.HasSameData(fromBuffer));
    BMessage copy(again);
    check(copy.HasSameData(fromBuffer));
    return 0;
}
