// The module's entry: the kit's use_desktop() finds it by name and takes the backends it returns.

#include "QtAlertBackend.h"
#include "QtDesktopBackend.h"
#include "QtGuiThread.h"

#include <interface/DesktopModule.h>

extern "C" __attribute__((visibility("default"))) DesktopModule open_desktop_module() {
    QtGuiThread::Get();
    // Never destroyed: alerts and fonts may be asked for until the process ends.
    static QtAlertBackend* alerts = new QtAlertBackend();
    static QtDesktopBackend* desktop = new QtDesktopBackend();
    return DesktopModule{alerts, desktop};
}
