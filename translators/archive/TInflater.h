#pragma once
/// TInflater: a gzip stream inflated block by block for libarchive, from its start or from any point
/// of a TStreamIndex.

#include <translators/archive/TStreamDecoder.h>
#include <translators/archive/TStreamInput.h>

#include <support/DataIO.h>

#include <memory>
#include <string>
#include <zlib.h>

/// Inflates gzip members one after another (as gzip does, concatenated members are one stream; bytes
/// after the last member that do not start another are ignored). Read from the start, every member's
/// trailer is checked. Given an index to record, it leaves a point there every spacing of output.
/// Resumed at a point, it cannot check the trailer of the member it resumed in, whose start it never
/// saw; the walk that recorded the point checked it.
///
/// Reads go through the source's ReadAt; the source may be swapped between calls (Rebind) for one
/// that reads the same bytes.
class TInflater : public TStreamDecoder {
public:
    TInflater();
    ~TInflater() override;
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    status_t Start(BPositionIO* source, off_t start, TStreamIndex* record) override;
    status_t Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                    uint64 out) override;
    void Rebind(BPositionIO* source) override { fInput.Rebind(source); }
    ssize_t Read(const void** buffer) override;

private:
    /// After a member's deflate data, out bytes into the stream: moves to the next member, or to the end.
    status_t NextMember(uint64 out);
    void End();

    z_stream fStream = {};
    bool fOpen = false;
    TStreamInput fInput;
    // The output ring: the last kWindowSize bytes inflated, which a recorded point keeps.
    std::unique_ptr<uint8[]> fWindow;
    size_t fHave = 0;
    // Inflating a raw deflate stream, after a resume: the member's header lies behind.
    bool fRaw = false;
    uint64 fLastPoint = 0;
};
