/*
 * Defines the abstract list's virtual destructor out of line, in one place.
 */
#include <storage/EntryList.h>

BEntryList::~BEntryList() = default;
