// Short media files made through the libraries' encoders and muxers, for tests.
#pragma once
