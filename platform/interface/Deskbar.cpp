/*
 * Takes the Deskbar's location from the desktop backend and judges whether it runs by the validity
 * of a messenger to its signature.
 */
#include <interface/Deskbar.h>

#include <app/Messenger.h>
#include <interface/DesktopBackend.h>

BDeskbar::BDeskbar() {}

BDeskbar::~BDeskbar() {}

deskbar_location BDeskbar::Location(bool* isExpanded) const {
    return desktop_backend()->DeskbarLocation(isExpanded);
}

bool BDeskbar::IsRunning() const {
    return BMessenger(kDeskbarSignature).IsValid();
}
