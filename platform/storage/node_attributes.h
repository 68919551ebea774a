#pragma once
/// Helpers that act on all the attributes of a node at once.

#include <support/SupportDefs.h>

class BNode;

/// Copies every attribute of source, with its type and value, to target; an attribute of the same
/// name on target is replaced, others on target stay. Stops at the first failure and returns it.
status_t copy_attributes(const BNode* source, BNode* target);
