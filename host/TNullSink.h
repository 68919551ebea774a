#pragma once
/// A sink that discards the PCM: decoding without output.

#include <host/TAudioSink.h>

/// Discards every frame.
class TNullSink : public TAudioSink {
public:
    status_t Open(const PlayerInfoStruct&, int, int, const std::string&, std::string&) override {
        return B_OK;
    }
    status_t Write(const char*, int, std::string&) override { return B_OK; }
    status_t Close(bool, std::string&) override { return B_OK; }
    const char* Verb() const override { return "decoded"; }
};
