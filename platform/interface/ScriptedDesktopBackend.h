#pragma once
/// A desktop backend for tests: a desktop whose screen, text widths, Deskbar place and file panel
/// answers the test chooses, and which records the file panels it was asked to show.

#include <interface/HeadlessDesktopBackend.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// Never blocks. Starts as the headless desktop; every setter replaces one answer. Safe to use from
/// several threads.
class ScriptedDesktopBackend : public DesktopBackend {
public:
    ScriptedDesktopBackend() = default;

    BRect ScreenFrame(screen_id id) override;
    float StringWidth(const BFont& font, const char* text, int32 length) override;
    void GetFontHeight(const BFont& font, font_height* height) override;
    deskbar_location DeskbarLocation(bool* expanded) override;
    FilePanelAnswer RunFilePanel(const FilePanelRequest& request) override;

    /// Makes the main screen's frame `frame` (an invalid rectangle: no screen at all).
    void SetScreenFrame(BRect frame);
    /// Makes `text` measure `width` in every font; other texts keep the fixed metric.
    void SetStringWidth(const char* text, float width);
    /// Puts the Deskbar at `location` (any value, also one outside the known locations).
    void SetDeskbarLocation(deskbar_location location, bool expanded = false);
    /// Queues the answer of a later file panel; with none queued a panel is cancelled.
    void PushFilePanelAnswer(const FilePanelAnswer& answer);
    /// Every file panel shown so far, oldest first.
    std::vector<FilePanelRequest> FilePanelRequests() const;

private:
    mutable std::mutex fLock;
    BRect fScreen = BRect(0, 0, 1023, 767);
    std::map<std::string, float> fWidths;
    deskbar_location fDeskbar = B_DESKBAR_RIGHT_TOP;
    bool fExpanded = false;
    std::deque<FilePanelAnswer> fAnswers;
    std::vector<FilePanelRequest> fRequests;
};
