// The buffer_* built-ins: thin handlers that check their arguments, find the buffer by id and
// call one buffer operation; wrong calls are non-fatal reports.
#pragma once

// Registers the 34 buffer_* names in their fixed order (the asynchronous five included).
void RegisterBufferFunctions();
