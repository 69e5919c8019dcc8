#pragma once

// The colour library is started by the first interface call that needs it and shut down when
// the last component object goes. A failed start leaves it unstarted, so the next call retries.

bool library__is_started();
// Starts every module of the library in order; throws (after stopping what had started) when a
// module fails.
void library__start();
// Stops the modules in the reverse order of their start.
void library__stop();
