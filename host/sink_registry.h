#pragma once
/// The sinks kestrune-play can play into, in one table: a new sink adds its files and one line here.

#include <host/TAudioSink.h>

#include <memory>
#include <string>
#include <vector>

/// One kind of sink and the option that chooses it.
struct TSinkKind {
    /// The option, "--out".
    const char* option;
    /// What its value names for --help ("DIR"), or null when it takes none.
    const char* valueName;
    /// One line for --help.
    const char* help;
    /// Makes the sink for the option's value and the output depth (--bits, empty for the source's);
    /// null with error set when it cannot.
    std::unique_ptr<TAudioSink> (*make)(const std::string& value, const std::string& bits,
                                        std::string& error);
};

/// Every sink, the default one (chosen when no sink option is given) first.
const std::vector<TSinkKind>& sink_kinds();

/// The kind whose option is option, or null.
const TSinkKind* find_sink_kind(const std::string& option);
