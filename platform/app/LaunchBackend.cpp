/*
 * Defines the virtual destructor through which backends can be deleted by base pointer.
 */
#include <app/LaunchBackend.h>

LaunchBackend::~LaunchBackend() = default;
