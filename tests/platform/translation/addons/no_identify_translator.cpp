// A translator add-on that lacks the Identify entry point; the roster must not load it.
#include <translation/TranslatorAddOn.h>

char translatorName[] = "Broken test translator";
char translatorInfo[] = "Has no Identify";
int32 translatorVersion = 100;

status_t Translate(BPositionIO*, const translator_info*, BMessage*, uint32, BPositionIO*) {
    return B_OK;
}
