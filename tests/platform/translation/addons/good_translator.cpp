// A translator add-on that accepts sources starting with "GOOD" and copies them upper-cased.
#include <translation/TranslatorAddOn.h>

#include <cctype>
#include <cstring>

// Recognises a source by its first four bytes and copies it through toupper one byte at a time.
// Identify does the matching and fills in the description; Translate converts without looking at
// the magic again. Both start at the stream's current position and neither seeks, so the caller
// has to place it.
char translatorName[] = "Good test translator";
char translatorInfo[] = "Upper-cases sources that start with GOOD";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(2, 1, 0);

translation_format inputFormats[] = {
    {'GOOD', B_TRANSLATOR_TEXT, 0.5f, 0.5f, "text/x-good", "good text"},
    {0, 0, 0, 0, "", ""},
};
translation_format outputFormats[] = {
    {'UPPR', B_TRANSLATOR_TEXT, 0.5f, 0.5f, "text/x-upper", "upper text"},
    {'LOWR', B_TRANSLATOR_TEXT, 0.5f, 0.5f, "text/x-lower", "lower text"},
    {0, 0, 0, 0, "", ""},
};

status_t Identify(BPositionIO* inSource, const translation_format*, BMessage*, translator_info* outInfo,
                  uint32 outType) {
    char magic[4];
    // An outType of 0 passes here, though Translate takes nothing but 'UPPR'. A source shorter
    // than four bytes is declined before memcmp could look at unread bytes.
    if ((outType != 0 && outType != 'UPPR') || inSource->Read(magic, 4) != 4 || memcmp(magic, "GOOD", 4) != 0)
        return B_NO_TRANSLATOR;
    outInfo->type = 'GOOD';
    outInfo->group = B_TRANSLATOR_TEXT;
    outInfo->quality = 0.5f;
    outInfo->capability = 0.6f;
    strcpy(outInfo->MIME, "text/x-good");
    strcpy(outInfo->name, "good text");
    return B_OK;
}

status_t Translate(BPositionIO* inSource, const translator_info*, BMessage*, uint32 outType,
                   BPositionIO* outDestination) {
    if (outType != 'UPPR')
        return B_NO_TRANSLATOR;
    char c;
    while (inSource->Read(&c, 1) == 1) {
        // Where char is signed, a byte above 0x7F would reach toupper as a negative value, which
        // is undefined unless it equals EOF.
        c = char(toupper(static_cast<unsigned char>(c)));
        if (outDestination->Write(&c, 1) != 1)
            return B_IO_ERROR;
    }
    return B_OK;
}

// How often the roster asked the image to let go of its state, for the test to read through dlsym.
extern "C" B_TRANSLATOR_ENTRY int goodReleaseCount;
int goodReleaseCount = 0;

void release_translator_state() {
    goodReleaseCount++;
}
