#pragma once

// The whole colour library's start and shutdown. The component starts it on the first interface
// call that needs it and stops it when the last object goes; the tool starts it for library
// operations. A failed start leaves it unstarted, so the next call retries.

bool library__is_started();
// Starts every module of the library in order; throws (after stopping what had started) when a
// module fails.
void library__start();
// Stops the modules in the reverse order of their start.
void library__stop();
