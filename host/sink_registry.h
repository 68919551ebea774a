#pragma once
/// The sinks the players can play into, in one table: a new sink adds its files and one line here,
/// and becomes the default where it is available and has the highest priority.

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
    /// The same in words for messages ("a folder").
    const char* valueWords;
    /// One line for --help.
    const char* help;
    /// Taken when no sink option is given: the available kind of the highest priority; 0 never.
    int priority;
    /// Whether it can play now (its device opens); null for always.
    bool (*available)();
    /// What the user is told when it is taken because a kind of a higher priority is not available.
    const char* fallbackNote;
    /// Makes the sink for the option's value and the output depth (--bits, empty for the source's);
    /// null with error set when it cannot.
    std::unique_ptr<TAudioSink> (*make)(const std::string& value, const std::string& bits,
                                        std::string& error);
};

/// Every sink, in --help order.
const std::vector<TSinkKind>& sink_kinds();

/// The kind whose option is option, or null.
const TSinkKind* find_sink_kind(const std::string& option);

/// The default sink among kinds: the one of the highest priority whose available() holds (when
/// probe is false, the highest priority without asking). fellBack tells whether a kind of a higher
/// priority was passed over.
const TSinkKind& choose_sink_kind(const std::vector<TSinkKind>& kinds, bool probe, bool& fellBack);

/// choose_sink_kind over sink_kinds().
const TSinkKind& default_sink_kind(bool probe, bool& fellBack);
