/*
 * Gives the abstract peer its out-of-line destructor, which releases nothing.
 */
#include <interface/WindowPeer.h>

WindowPeer::~WindowPeer() {}
