#pragma once
/// Where the running program lies, for what an install keeps relative to it.

#include <string>

/// The folder of the running program's executable (bin/ of the build or the install); empty when
/// it cannot be told.
std::string program_folder();
