#pragma once
/// TZipMakerHint: the host system that wrote most of a zip's unmarked names, the hint on their charset.

#include <translators/common/TNameSet.h>

#include <support/SupportDefs.h>

/// Counts the host system of "version made by" over a zip's first unmarked names and tells the set the
/// most frequent one as its maker, once the sample is full or the listing ends.
class TZipMakerHint {
public:
    /// Unmarked names counted: a sample is as good as all.
    static constexpr int kHintedNames = 256;

    /// The set waits for the hint from now on.
    explicit TZipMakerHint(TNameSet* set);

    /// Counts one more unmarked name's host system; past the sample, nothing.
    void Count(uint8 hostSystem);
    /// Tells the set the hint of a sample that did not fill, when there is one.
    void Finish();

private:
    int Maker() const;

    TNameSet* fSet;
    int fHosts[256] = {};
    int fCounted = 0;
};
