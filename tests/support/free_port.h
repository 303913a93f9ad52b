// Ports for the real servers the tests start on 127.0.0.1.
#pragma once

// A port of 127.0.0.1 that was free a moment ago.
int FreeLocalPort();
