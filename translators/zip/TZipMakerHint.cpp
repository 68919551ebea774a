/*
 * Tallies hosts in one array; Count reports a full sample, Finish a shorter one.
 */
#include <translators/zip/TZipMakerHint.h>

#include <algorithm>

TZipMakerHint::TZipMakerHint(TNameSet* set) : fSet(set) {
    fSet->AwaitZipMaker();
}

int TZipMakerHint::Maker() const {
    // On a tie the lowest number wins: 0 before 3.
    return int(std::max_element(fHosts, fHosts + 256) - fHosts);
}

void TZipMakerHint::Count(uint8 hostSystem) {
    if (fCounted >= kHintedNames)
        return;
    fHosts[hostSystem]++;
    if (++fCounted == kHintedNames)
        fSet->SetZipMaker(Maker());
}

void TZipMakerHint::Finish() {
    // With nothing counted, Maker would still answer 0.
    if (fCounted > 0 && fCounted < kHintedNames)
        fSet->SetZipMaker(Maker());
}
