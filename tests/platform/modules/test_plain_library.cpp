// A library without a registration entry, for the registration tests.
extern "C" __attribute__((visibility("default"))) int PlainLibraryAnswer() { return 42; }
