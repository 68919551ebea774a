#pragma once
/// The modules a translator's image loads when a request first needs their library, so that images
/// the roster loads to ask about every file stay small.

/// The symbol `symbol` of the module `name` beside the platform library, loaded for the process's
/// life; null when either cannot be had.
void* load_translator_module(const char* name, const char* symbol);
