#pragma once
/// TGatheredNames: a listing's names and verdict kept until the listing ends.

#include <translators/common/TNameSet.h>

#include <string>
#include <vector>

/// Takes every name and the verdict a TNameSet hands over, for a request that wants them all at once.
struct TGatheredNames : TNameSet::TSink {
    std::vector<std::string> names;
    std::string verdict;

    status_t TakeVerdict(const std::string& described) override {
        verdict = described;
        return B_OK;
    }
    status_t TakeName(const std::string& utf8) override {
        names.push_back(utf8);
        return B_OK;
    }
};
