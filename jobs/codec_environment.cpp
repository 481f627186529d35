#include "jobs/codec_environment.h"

void RegisterCodecEnvironment() {}

void UnregisterCodecEnvironment() {}
