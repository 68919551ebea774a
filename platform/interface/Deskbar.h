#pragma once
/// BDeskbar: where the Deskbar sits, and whether it runs. The Deskbar is an application reached by
/// scripting under kDeskbarSignature; its place comes from the desktop backend.

#include <support/SupportDefs.h>

/// The Deskbar application's signature.
inline constexpr const char* kDeskbarSignature = "application/x-vnd.Be-TSKB";

/// Where the Deskbar sits, with the platform's values. The type is 32 bits wide so that a value the
/// Deskbar might report beyond these (a newer place) stays representable.
enum deskbar_location : int32 {
    B_DESKBAR_TOP = 0,
    B_DESKBAR_BOTTOM,
    B_DESKBAR_LEFT_TOP,
    B_DESKBAR_RIGHT_TOP,
    B_DESKBAR_LEFT_BOTTOM,
    B_DESKBAR_RIGHT_BOTTOM,
};

class BDeskbar {
public:
    BDeskbar();
    ~BDeskbar();

    /// The Deskbar's place; *isExpanded (when given) whether it is expanded.
    deskbar_location Location(bool* isExpanded = nullptr) const;
    /// True when an application with kDeskbarSignature can be reached.
    bool IsRunning() const;
};
