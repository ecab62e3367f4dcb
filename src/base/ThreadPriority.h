// Raises the scheduling priority of the calling thread, for the threads that must never wait
// behind bulk work (the one feeding the sound server, the ones decoding sound): a lower nice
// level of that thread alone. Failing (no right to it) is harmless: logged once per process.
#pragma once

namespace pellix {

// Nice levels below the default that the sound threads take: ahead of picture decoding, well
// short of what would starve the rest of the desktop.
constexpr int kAudioOutputNiceLevel = -11;
constexpr int kAudioDecodingNiceLevel = -6;
// The display refresh that chooses each picture: light work that is only right when on time.
constexpr int kPictureRefreshNiceLevel = -4;

// Sets the calling thread's nice level (negative: more CPU time under contention); true when it
// took. `role` names the thread in the one log line a refusal gets.
bool raiseCurrentThreadPriority(int niceLevel, const char* role);

} // namespace pellix
