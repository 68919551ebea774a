/*
 * Converts PCM between packed little-endian samples and left-justified 32-bit values. Both
 * converters use the same shifts, so widening and then narrowing at one depth gives back the same
 * bytes. ToInt16 is the lossy way down, with noise from a generator whose state runs on from call
 * to call.
 */
#include <host/sample_format.h>

#include <algorithm>
#include <cstring>

bool is_supported_sample_bits(int32 bits) {
    return bits == 16 || bits == 24 || bits == 32;
}

void samples_to_int32(const char* data, int32 bits, size_t count, int32_t* out) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    const int width = sample_bytes(bits);
    for (size_t i = 0; i < count; i++, bytes += width) {
        uint32_t value = 0;
        // Little-endian on every machine: assembled byte by byte.
        for (int b = 0; b < width; b++) {
            // For 24 bits the shifts are 8, 16 and 24: bytes 56 34 12 become 0x12345600.
            value |= uint32_t(bytes[b]) << (8 * (4 - width + b));
        }
        out[i] = int32_t(value);
    }
}

void int32_to_samples(const int32_t* in, size_t count, int32 bits, char* out) {
    const int width = sample_bytes(bits);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    for (size_t i = 0; i < count; i++, bytes += width) {
        const uint32_t value = uint32_t(in[i]);
        for (int b = 0; b < width; b++) {
            bytes[b] = static_cast<unsigned char>(value >> (8 * (4 - width + b)));
        }
    }
}

void TDither::ToInt16(const int32_t* in, size_t count, int16_t* out) {
    // One 16-bit step is 65536 in left-justified units; two uniform values of one step each make
    // the triangular distribution.
    std::uniform_int_distribution<int64_t> step(-32768, 32767);
    for (size_t i = 0; i < count; i++) {
        // The 32768 is half a step, so that the floor below rounds to nearest. 64 bits hold the
        // sum near full scale.
        const int64_t noisy = int64_t(in[i]) + step(fRandom) + step(fRandom) + 32768;
        // Floors for both signs, where a plain division would cut toward zero: -1 and -65536 give
        // -1, -65537 gives -2.
        const int64_t reduced = noisy >= 0 ? noisy / 65536 : -((-noisy + 65535) / 65536);
        out[i] = int16_t(std::clamp<int64_t>(reduced, -32768, 32767));
    }
}
