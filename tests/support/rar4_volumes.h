#pragma once
// A writer of stored (uncompressed) RAR 4 volume sets, for tests: no tool on the machine writes RAR.
// It lays the blocks out as RAR 4 does: a marker block and an archive header in every volume, files cut
// at the volume size and continued in the next volume's file header (split before / split after), and
// an end-of-archive block that says whether a volume follows.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace rar4 {

/// One stored file of a set.
struct File {
    std::string name;
    std::string data;
};

/// How the volumes are named: name.part1.rar, name.part2.rar, ... (digits wide, "part01" for 2), or
/// name.rar, name.r00, name.r01, ...
enum class Naming { kParts, kOldStyle };

inline uint32_t crc32(const std::string& bytes, uint32_t crc = 0) {
    crc = ~crc;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

inline void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

/// A block: its CRC (the low half of the CRC-32 of everything after the CRC field), type, flags, size
/// and the fields that follow.
inline std::string block(uint8_t type, uint16_t flags, const std::string& fields) {
    std::string body;
    body += char(type);
    put16(body, flags);
    put16(body, uint32_t(7 + fields.size()));
    body += fields;
    std::string out;
    put16(out, crc32(body) & 0xFFFF);
    return out + body;
}

/// The volume file name for volume index (0 the first).
inline std::string volume_name(const std::string& base, Naming naming, size_t index, int digits) {
    if (naming == Naming::kOldStyle) {
        if (index == 0)
            return base + ".rar";
        char suffix[32];
        snprintf(suffix, sizeof(suffix), ".r%02zu", index - 1);
        return base + suffix;
    }
    char part[32];
    snprintf(part, sizeof(part), ".part%0*zu.rar", digits, index + 1);
    return base + part;
}

/// Writes files into volumes of volumeSize bytes (the last one shorter) at folder/base...; returns the
/// volumes' paths in order.
inline std::vector<std::string> write_volumes(const std::string& folder, const std::string& base,
                                              const std::vector<File>& files, size_t volumeSize,
                                              Naming naming = Naming::kParts, int digits = 1) {
    constexpr uint16_t kVolume = 0x0001, kNewNumbering = 0x0010, kFirstVolume = 0x0100;
    constexpr uint16_t kSplitBefore = 0x01, kSplitAfter = 0x02, kLongBlock = 0x8000;
    constexpr uint16_t kNextVolume = 0x0001;
    constexpr size_t kEndSize = 7;
    const std::string marker("Rar!\x1A\x07\x00", 7);

    std::vector<std::string> volumes;
    std::string current;
    auto start_volume = [&] {
        uint16_t flags =
            kVolume | (naming == Naming::kParts ? kNewNumbering : 0) | (volumes.empty() ? kFirstVolume : 0);
        current = marker + block(0x73, flags, std::string(6, '\0'));
    };
    auto end_volume = [&](bool more) {
        current += block(0x7B, more ? kNextVolume : 0, "");
        volumes.push_back(current);
        current.clear();
    };
    auto file_header = [](const File& file, uint16_t flags, size_t packed, uint32_t crc) {
        std::string fields;
        put32(fields, uint32_t(packed));
        put32(fields, uint32_t(file.data.size()));
        fields += char(0); // written on MS-DOS: plain attributes
        put32(fields, crc);
        put32(fields, 0x5A210000u); // a DOS date in 2025
        fields += char(20);         // needs version 2.0 to extract
        fields += char(0x30);       // stored
        put16(fields, uint32_t(file.name.size()));
        put32(fields, 0x20); // archive attribute
        fields += file.name;
        return block(0x74, uint16_t(flags | kLongBlock), fields);
    };

    start_volume();
    for (const File& file : files) {
        size_t done = 0;
        do {
            const size_t header = 32 + file.name.size();
            if (current.size() + header + kEndSize + 1 > volumeSize) {
                end_volume(true);
                start_volume();
            }
            const size_t room = volumeSize - current.size() - header - kEndSize;
            const size_t part = std::min(room, file.data.size() - done);
            const bool before = done > 0;
            const bool after = done + part < file.data.size();
            // A part that ends the file carries the whole file's CRC; one that goes on, its own.
            const std::string piece = file.data.substr(done, part);
            const uint32_t crc = after ? crc32(piece) : crc32(file.data);
            current += file_header(file, uint16_t((before ? kSplitBefore : 0) | (after ? kSplitAfter : 0)),
                                   part, crc);
            current += piece;
            done += part;
            if (after) {
                end_volume(true);
                start_volume();
            }
        } while (done < file.data.size());
    }
    end_volume(false);

    std::vector<std::string> paths;
    for (size_t i = 0; i < volumes.size(); i++) {
        paths.push_back(folder + "/" + volume_name(base, naming, i, digits));
        std::ofstream(paths.back(), std::ios::binary) << volumes[i];
    }
    return paths;
}

} // namespace rar4
