// Under ThreadSanitizer: the sound-server client library is not instrumented, and its lock-free
// reuse of memory between its own threads shows as races in its allocations and in the copies
// and socket reads of its packet layer. Reports in those functions of the library are left out;
// the player's own code is checked as ever.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:pa_xmalloc\n"
           "race:pa_xmalloc0\n"
           "race:pa_xfree\n"
           "race:pa_packet_new_data\n"
           "race:pa_iochannel_read_with_ancil_data\n";
}
