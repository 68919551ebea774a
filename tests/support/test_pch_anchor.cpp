// The program that owns the test framework's precompiled header, which every test program reuses.
// It has no test cases of its own and is never run.
