#include <plugin/identity.h>

namespace {

// __DATE__ is "Mmm dd yyyy" (day padded with a blank); the add-on reports it as "yyyy/mm/dd". Doing the
// conversion at compile time keeps the date the one of this translation unit's build, and honours
// SOURCE_DATE_EPOCH for reproducible builds.
struct BuildDate {
    char text[11];
};

constexpr int MonthOf(const char* date) {
    constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m) {
        if (date[0] == kMonths[m * 3] && date[1] == kMonths[m * 3 + 1] && date[2] == kMonths[m * 3 + 2])
            return m + 1;
    }
    return 0;
}

constexpr BuildDate MakeBuildDate(const char* date) {
    BuildDate result{};
    const int month = MonthOf(date);
    for (int i = 0; i < 4; ++i)
        result.text[i] = date[7 + i];
    result.text[4] = '/';
    result.text[5] = char('0' + month / 10);
    result.text[6] = char('0' + month % 10);
    result.text[7] = '/';
    result.text[8] = date[4] == ' ' ? '0' : date[4];
    result.text[9] = date[5];
    result.text[10] = '\0';
    return result;
}

constexpr BuildDate kBuildDate = MakeBuildDate(__DATE__);

} // namespace

const char* gAppName = "Kestrune";
const char* gAppVer = "Ver 1.11";
const char* gCrightPrfx = "Copyright (C) 2026 ";
const char* gAuthor = "VORNAK";
const char* gAppSignature = "application/x-vnd.VORNAK-HarboArchivePlugin";
const char* gBuild = kBuildDate.text;
