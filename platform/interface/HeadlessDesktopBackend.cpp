/*
 * Answers every desktop question from constants and simple arithmetic, without state, so calls
 * from several threads cannot disturb each other. The two static metrics do the font work, and the
 * virtual methods forward to them.
 */
#include <interface/HeadlessDesktopBackend.h>

BRect HeadlessDesktopBackend::ScreenFrame(screen_id id) {
    if (id.id != B_MAIN_SCREEN_ID.id)
        return BRect();
    return BRect(0, 0, 1023, 767);
}

float HeadlessDesktopBackend::StringWidth(const BFont& font, const char* text, int32 length) {
    return FixedStringWidth(font, text, length);
}

void HeadlessDesktopBackend::GetFontHeight(const BFont& font, font_height* height) {
    FixedFontHeight(font, height);
}

deskbar_location HeadlessDesktopBackend::DeskbarLocation(bool* expanded) {
    if (expanded != nullptr)
        *expanded = false;
    return B_DESKBAR_RIGHT_TOP;
}

FilePanelAnswer HeadlessDesktopBackend::RunFilePanel(const FilePanelRequest&) {
    // A default answer already has cancelled set to true.
    return FilePanelAnswer();
}

float HeadlessDesktopBackend::FixedStringWidth(const BFont& font, const char* text, int32 length) {
    if (text == nullptr || length <= 0)
        return 0;
    int32 characters = 0;
    // Stops at a NUL even when length reaches further.
    for (int32 i = 0; i < length && text[i] != '\0'; i++) {
        // UTF-8 continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            characters++;
    }
    // The three bytes 61 C3 A9 hold two characters, since A9 is a continuation byte; at size 12
    // that gives 2 * 12 * 0.5 = 12.
    return float(characters) * font.Size() * 0.5f;
}

void HeadlessDesktopBackend::FixedFontHeight(const BFont& font, font_height* height) {
    if (height == nullptr)
        return;
    height->ascent = font.Size() * 0.8f;
    height->descent = font.Size() * 0.2f;
    height->leading = font.Size() * 0.1f;
}
