#pragma once
/// The resources of a loaded image, found by an address inside it, so that an add-on can read the
/// resources appended to its own file.

#include <storage/Resources.h>

/// The resources of the image (executable or shared object) that contains `address`, opened
/// read-only once per image and owned by the library until the process ends; NULL when no loaded
/// image contains the address or its file cannot be read or holds a damaged section. An add-on
/// passes the address of one of its own functions or variables.
BResources* image_resources(const void* address);
