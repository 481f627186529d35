#include "tests/media/test_media.h"
