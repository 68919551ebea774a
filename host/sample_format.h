#pragma once
/// The PCM layouts a track can reach the host in, and the conversions between them.
///
/// An add-on hands out signed little-endian PCM of PlayerInfoStruct::bitsPerSample bits: 16 (two
/// bytes), 24 (three bytes, packed) or 32 (four bytes). Before InitPlaying the host puts into
/// bitsPerSample the widest of these it takes (0 meaning 16, as hosts that never set it expect).

#include <support/SupportDefs.h>

#include <cstddef>
#include <cstdint>
#include <random>

/// True for a bitsPerSample the host plays.
bool is_supported_sample_bits(int32 bits);

/// Bytes of one sample of bits.
inline int sample_bytes(int32 bits) {
    return int(bits / 8);
}

/// Reads count samples of bits from data into left-justified 32-bit values (a 16-bit sample s
/// becomes s << 16).
void samples_to_int32(const char* data, int32 bits, size_t count, int32_t* out);

/// Writes count left-justified 32-bit values as samples of bits into out (the top bits of each).
void int32_to_samples(const int32_t* in, size_t count, int32 bits, char* out);

/// Reduces left-justified 32-bit values to 16 bits with triangular (TPDF) dither of one 16-bit
/// step, so that the cut leaves noise instead of distortion; held within full scale.
class TDither {
public:
    TDither() : fRandom(0x4b657374) {}
    void ToInt16(const int32_t* in, size_t count, int16_t* out);

private:
    std::minstd_rand fRandom;
};
