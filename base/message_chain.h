#pragma once
/// Follow-up messages: a message can carry a second message ("NextMsg") and the handler that is to
/// receive it ("NextMsgTgt", a bare address, so only meaningful in this process while that handler
/// lives). Only the first follow-up of a message is ever read.

#include <app/Handler.h>
#include <app/Message.h>

namespace vornak {

/// Adds a copy of followUp and the handler's address to carrier. Always true.
bool add_next_msg(BMessage* carrier, const BMessage& followUp, const BHandler* handler);
/// Copies source's first follow-up and its handler into dest; false (dest untouched) when source
/// lacks either field.
bool copy_next_msg(BMessage* dest, const BMessage& source);
/// Posts carrier's first follow-up to its handler's looper. False when carrier lacks either field,
/// or when the handler belongs to no looper (nothing is posted then). The follow-up stays in
/// carrier.
bool invoke_next_msg(const BMessage* carrier);

} // namespace vornak
